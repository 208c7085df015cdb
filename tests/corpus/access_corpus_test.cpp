// The reader against the real files of the shared corpus, with mdbtools
// (mdb-tables, mdb-export) as the oracle. Every difference is either a fault
// of ours (the test fails) or a known fault of mdbtools, listed below.

#include "access/accesserror.h"
#include "access/cursor.h"
#include "access/database.h"
#include "access/pagefile.h"
#include "access/rc4.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace quarrow {
namespace {

// Checks the Access reader against every file of a shared corpus by comparing its output with two
// external readers, mdbtools' mdb-tables and mdb-export, and the mdb-reader package run through
// node. Each value is reduced to one canonical text per column type on both sides, with "*"
// wherever an oracle cannot be compared, and the rows are sorted so that visiting order does not
// matter. Protected files are checked twice: they must be refused without a password or with a
// wrong one, and they must open with the right one. Once open, they are compared with mdb-reader
// and with mdbtools reading a decrypted copy. Further checks cover hand-listed values, extended
// dates and damaged files. kNull is both our text for NULL and the null text handed to mdb-export,
// so nulls print the same marker on both sides.
const QString kNull = QStringLiteral("\x01NULL");

// Lists the .mdb and .accdb files of a folder, sorted by name, with full paths. A missing folder
// gives an empty list, which is what REQUIRE_CORPUS tests for.
QStringList corpusFiles(const char *folder)
{
    QDir dir(QString::fromUtf8(folder));
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.mdb"), QStringLiteral("*.accdb")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// Skips the calling test when the corpus is missing. A macro, because
// GTEST_SKIP() returns only from the function it stands in.
#define REQUIRE_CORPUS()                                                                           \
    if (corpusFiles(QUARROW_CORPUS_DIR).isEmpty())                                                 \
    GTEST_SKIP() << "no corpus at " << QUARROW_CORPUS_DIR

bool haveTool(const QString &name)
{
    // Looks the tool up on PATH only, so a tool installed elsewhere counts as missing.
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Runs a tool and returns its standard output. After two minutes the process is killed and the
// result is empty, so a hung tool shows up as zero rows rather than a hang.
QByteArray runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

// Files whose protection the reader must refuse, and how.
const std::map<QString, AccessError::Kind> kProtected = {
    {QStringLiteral("mdbreader__V2000_with-password.mdb"), AccessError::Kind::Password},
    {QStringLiteral("mdbreader__V2003_with-password.mdb"), AccessError::Kind::Password},
    {QStringLiteral("ucanaccess__password.mdb"), AccessError::Kind::Password},
    {QStringLiteral("jackcessencrypt__db-nonstandard.accdb"), AccessError::Kind::Encrypted},
    {QStringLiteral("jackcessencrypt__db2007-enc.accdb"), AccessError::Kind::Encrypted},
    {QStringLiteral("jackcessencrypt__db2007-oldenc.accdb"), AccessError::Kind::Encrypted},
    {QStringLiteral("jackcessencrypt__db2013-enc.accdb"), AccessError::Kind::Encrypted},
    {QStringLiteral("mdbreader__office-agile-4.2.accdb"), AccessError::Kind::Encrypted},
    {QStringLiteral("mdbreader__office-agile-4.4.accdb"), AccessError::Kind::Encrypted},
};

bool isProtected(const QString &path)
{
    // Matches by file name alone, so a protected file is recognised whatever folder it lies in.
    return kProtected.count(QFileInfo(path).fileName()) > 0;
}

// Both sides of a comparison are brought to one canonical form per type.
QString canonicalDecimal(QString text)
{
    // Trailing zeros are trimmed only after a decimal point, so integers such as "100" keep their
    // zeros. For example, "12.500" becomes "12.5", "3.000" becomes "3", and "-0.00" becomes "-0"
    // and then "0".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

QString canonicalFloat(const QString &text, int digits)
{
    bool ok = false;
    // Text that does not parse as a number comes back unchanged, so the two sides still differ
    // visibly instead of both turning into "0".
    const double value = text.toDouble(&ok);
    // Rounding both sides to the same number of significant digits hides differences in the last
    // digits between our printing and the oracle's.
    return ok ? QString::number(value, 'g', digits) : text;
}

// Our "1/15/2020 3:04:05 PM" (or date or time alone) as "2020-01-15 15:04:05".
QString ourDateAsIso(const QString &text)
{
    QString date = text;
    QString time;
    const QStringList parts = text.split(QLatin1Char(' '));
    // Three parts means date, time and AM/PM. Two parts means a time alone, which is placed on the
    // zero day 12/30/1899 so that it sorts and compares like a full value.
    if (parts.size() == 3) {
        date = parts[0];
        time = parts[1] + QLatin1Char(' ') + parts[2];
    } else if (parts.size() == 2) {
        date = QStringLiteral("12/30/1899");
        time = text;
    }
    const QStringList mdy = date.split(QLatin1Char('/'));
    // Anything that is not month/day/year passes through unchanged and will show as a mismatch.
    if (mdy.size() != 3)
        return text;
    int hour = 0, minute = 0, second = 0;
    if (!time.isEmpty()) {
        // Drops the trailing " AM" or " PM" before splitting. For "3:04:05 PM": the hour is 3 % 12
        // + 12 = 15. For "12:00:00 AM": the hour is 12 % 12 = 0.
        const QStringList hms = time.left(time.size() - 3).split(QLatin1Char(':'));
        hour = hms.value(0).toInt() % 12 + (time.endsWith(QStringLiteral("PM")) ? 12 : 0);
        minute = hms.value(1).toInt();
        second = hms.value(2).toInt();
    }
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(mdy[2].toInt(), 4, 10, QLatin1Char('0'))
        .arg(mdy[0].toInt(), 2, 10, QLatin1Char('0'))
        .arg(mdy[1].toInt(), 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

// Writes each UTF-16 unit as its two bytes, low byte first, in upper-case hex, so 'A' gives
// "4100". This is how our byte values, held as text, are matched with mdbtools' hex output.
QString bytesOfTextAsHex(QStringView text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

enum class Compare { Exact, Boolean, Decimal, Single, Double, Date, Guid, Binary, Bytes, Skip };

// How a column is compared with mdbtools, and why some are not.
Compare compareKind(const Column &column)
{
    // Calculated columns are tested before the type switch because a calculated column still
    // reports its result type.
    if (column.isCalculated())
        return Compare::Skip; // mdbtools prints garbage for calculated columns
    switch (column.type) {
    case JetType::Boolean: return Compare::Boolean;
    case JetType::Currency:
    case JetType::Numeric: return Compare::Decimal;
    case JetType::Single: return Compare::Single;
    case JetType::Double: return Compare::Double;
    case JetType::DateTime: return Compare::Date;
    case JetType::Guid: return Compare::Guid;
    case JetType::Binary: return Compare::Binary;
    case JetType::Ole:
    case JetType::Unknown0D: return Compare::Bytes;
    case JetType::Complex:          // mdbtools prints the key, we print the values
    case JetType::AccessObjectData: // mdbtools: unsupported type
    case JetType::BigInt:
    case JetType::ExtDateTime: return Compare::Skip;
    case JetType::Byte:
    case JetType::Integer:
    case JetType::Long:
    case JetType::Text:
    case JetType::Memo: return Compare::Exact;
    default: return Compare::Skip; // types unknown to mdbtools print nothing
    }
}

// mdbtools reads text and Binary values as C strings: they end at the first
// NUL, and an empty value comes out as NULL.
// It also turns each half of a surrogate pair into "?".
QString cutAtNul(const QString &value, bool ours)
{
    // Only our side is cut at NUL and has its surrogates replaced, which copies what mdbtools does
    // to the stored text. An empty result becomes kNull, because mdbtools prints an empty value as
    // NULL.
    const qsizetype nul = value.indexOf(QChar(0));
    QString cut = nul < 0 ? value : value.left(nul);
    if (ours)
        for (QChar &c : cut)
            if (c.isSurrogate())
                c = QLatin1Char('?');
    return cut.isEmpty() ? kNull : cut;
}

// Binary values: cut at the first NUL byte, then to whole UTF-16 units (we
// drop an odd last byte).
QString hexCutAtNul(QString hex)
{
    // Steps one byte (two hex digits) at a time, so a "00" that straddles two bytes is not taken
    // as a NUL. For "41004200": the cut at byte 1 leaves "41", the truncation to whole units
    // leaves "", and the result is kNull.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        if (hex.at(i) == QLatin1Char('0') && hex.at(i + 1) == QLatin1Char('0')) {
            hex.truncate(i);
            break;
        }
    }
    hex.truncate(hex.size() / 4 * 4);
    return hex.isEmpty() ? kNull : hex;
}

QString canonical(Compare kind, const QString &value, bool ours)
{
    // Skip is tested first so that a skipped column reads "*" even when it is NULL on one side and
    // not on the other.
    if (kind == Compare::Skip)
        return QStringLiteral("*");
    if (value == kNull)
        return value;
    switch (kind) {
    case Compare::Exact: return cutAtNul(value, ours);
    case Compare::Guid: { // mdbtools' hex mode prints the text and drops a hyphen
        // In hex mode mdbtools prints the GUID's text as hex, so their side is decoded back to
        // text. Both sides then lose every hyphen, which evens out the one that mdbtools drops.
        QString guid = ours ? value : QString::fromLatin1(QByteArray::fromHex(value.toLatin1()));
        return guid.remove(QLatin1Char('-'));
    }
    case Compare::Binary: return hexCutAtNul(ours ? bytesOfTextAsHex(value) : value);
    // We print "True" or "False", while mdbtools prints 1 or 0, which is passed through unchanged.
    case Compare::Boolean: return ours ? QString::number(value == QStringLiteral("True")) : value;
    case Compare::Decimal: return canonicalDecimal(value);
    case Compare::Single: return canonicalFloat(value, 6);
    case Compare::Double: return canonicalFloat(value, 14);
    case Compare::Date: {
        const QString iso = ours ? ourDateAsIso(value) : value;
        // mdbtools cannot print dates before 1899-12-30 or beyond day 1e6.
        if (!ours && value.startsWith(QStringLiteral("1900-01-00")))
            return QStringLiteral("*");
        // A plain string comparison is enough here, because the ISO form sorts as text in date
        // order.
        if (ours && (iso < QStringLiteral("1899-12-30") || iso > QStringLiteral("4637-11-25")))
            return QStringLiteral("*");
        return iso.left(16); // seconds may round differently
    }
    case Compare::Bytes: {
        // Their hex is cut to whole two-byte units to match our text, which can hold only whole
        // UTF-16 units.
        const QString hex = ours ? bytesOfTextAsHex(value) : value.left(value.size() / 4 * 4);
        return hex.isEmpty() ? kNull : hex;
    }
    case Compare::Skip: return QStringLiteral("*");
    }
    return value;
}

// Rows as canonical strings, sorted: mdbtools visits moved rows in another
// order than we do.
std::vector<QString> ourRows(const Database &database, const QString &table, std::vector<Compare> &kinds)
{
    std::vector<QString> rows;
    // The column kinds are filled here and then passed to mdbtoolsRows, so mdb-export's cells are
    // made canonical by the same rules, position by position.
    auto cursor = database.openTable(table);
    kinds.clear();
    for (int i = 0; i < cursor->fieldCount(); ++i)
        kinds.push_back(compareKind(cursor->column(i)));
    for (; !cursor->eof(); cursor->moveNext()) {
        QStringList cells;
        for (int i = 0; i < cursor->fieldCount(); ++i) {
            const QString value = cursor->isNull(i) ? kNull : cursor->text(i).toString();
            // mdb-export's output cannot be split when a value holds the
            // separators; such tables are left out of the comparison.
            if (kinds[size_t(i)] == Compare::Exact
                && (value.contains(QLatin1Char('\x1e')) || value.contains(QLatin1Char('\x1f'))))
                return {QStringLiteral("(separator in data)")};
            cells << canonical(kinds[size_t(i)], value, true);
        }
        // Cells are joined with the same field separator that mdb-export is told to use, so a
        // whole row compares as one string.
        rows.push_back(cells.join(QLatin1Char('\x1f')));
    }
    // Sorting makes the comparison independent of row order. Equal rows stay paired as long as
    // both sides hold the same number of copies.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<QString> mdbtoolsRows(const QString &file, const QString &table, const std::vector<Compare> &kinds)
{
    // The options ask for no header and no quoting, the \x1f field separator and \x1e row
    // separator, kNull for null values, binary values as hex, and dates as year-month-day with a
    // 24-hour time. These are the forms that canonical() expects from mdbtools.
    const QByteArray out = runTool(QStringLiteral("mdb-export"),
                                   {QStringLiteral("-H"), QStringLiteral("-Q"), QStringLiteral("-d"), QStringLiteral("\x1f"),
                                    QStringLiteral("-R"), QStringLiteral("\x1e"), QStringLiteral("-0"), kNull,
                                    QStringLiteral("-b"), QStringLiteral("hex"), QStringLiteral("-T"),
                                    QStringLiteral("%Y-%m-%d %H:%M:%S"), file, table});
    std::vector<QString> rows;
    // Empty pieces are dropped, so a trailing row separator or empty output does not make a
    // phantom row.
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\x1e'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(QLatin1Char('\x1f'));
        QStringList canonicalCells;
        for (qsizetype i = 0; i < cells.size(); ++i)
            canonicalCells << canonical(i < qsizetype(kinds.size()) ? kinds[size_t(i)] : Compare::Exact, cells[i], false);
        rows.push_back(canonicalCells.join(QLatin1Char('\x1f')));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Tables where mdbtools is known to be wrong, with the reason.
const std::map<QString, QString> kMdbtoolsFaults = {
};

// Opening without a password must throw an AccessError of the listed kind, and its description
// must name the file.
TEST(Corpus, ProtectedFilesFailWithTheRightKind)
{
    REQUIRE_CORPUS();
    for (const auto &[name, kind] : kProtected) {
        const QString path = QDir(QString::fromUtf8(QUARROW_CORPUS_DIR)).filePath(name);
        try {
            // A successful open reaches ADD_FAILURE and records the file as wrongly accepted.
            Database::open(path);
            ADD_FAILURE() << name.toStdString() << " opened";
        } catch (const AccessError &error) {
            EXPECT_EQ(error.kind(), kind) << name.toStdString();
            EXPECT_TRUE(error.description().contains(name)) << error.description().toStdString();
        }
    }
}

TEST(Corpus, TableListsMatchMdbtools)
{
    REQUIRE_CORPUS();
    if (!haveTool(QStringLiteral("mdb-tables")))
        GTEST_SKIP() << "mdbtools is not installed";
    for (const QString &file : corpusFiles(QUARROW_CORPUS_DIR)) {
        if (isProtected(file))
            continue;
        SCOPED_TRACE(file.toStdString());
        const auto database = Database::open(file);
        std::set<QString> ours;
        for (const TableEntry &table : database->tables())
            if (table.type == QStringLiteral("TABLE") || table.type.endsWith(QStringLiteral("SYSTEM TABLE"))
                || table.type == QStringLiteral("ACCESS TABLE"))
                ours.insert(table.name);
        std::set<QString> theirs;
        // -S adds the system tables and -1 prints one name per line, which the split on newlines
        // relies on.
        const QString listed = QString::fromUtf8(runTool(QStringLiteral("mdb-tables"), {QStringLiteral("-S"), QStringLiteral("-1"), file}));
        for (const QString &name : listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            theirs.insert(name);
        EXPECT_EQ(ours, theirs);
    }
}

// Every table of `database` (links aside) equals mdb-export's reading of
// `toolFile`: the same file, or a decrypted copy of it. Adds to the counts
// of tables and rows compared.
void expectTablesMatchMdbtools(const Database &database, const QString &toolFile, int &tables, int &rows)
{
    for (const TableEntry &table : database.tables()) {
        // Linked and pass-through tables have no rows in this file, so there is nothing for
        // mdb-export to match.
        if (table.type == QStringLiteral("LINK") || table.type == QStringLiteral("PASS-THROUGH"))
            continue;
        // The key is "file name/table name", and kMdbtoolsFaults must be written in the same form
        // for a table to be skipped.
        const QString key = QFileInfo(database.path()).fileName() + QLatin1Char('/') + table.name;
        if (kMdbtoolsFaults.count(key))
            continue;
        SCOPED_TRACE(key.toStdString());
        std::vector<Compare> kinds;
        std::vector<QString> ours;
        try {
            ours = ourRows(database, table.name, kinds);
        } catch (const RuntimeError &error) {
            ADD_FAILURE() << error.description().toStdString();
            continue;
        }
        if (ours.size() == 1 && ours[0] == QStringLiteral("(separator in data)"))
            continue;
        // mdbtools reads toolFile, which for protected files is the decrypted copy, while our rows
        // come from the opened database. Table names are taken from our catalogue for both.
        const std::vector<QString> theirs = mdbtoolsRows(toolFile, table.name, kinds);
        ++tables;
        rows += int(ours.size());
        EXPECT_EQ(ours.size(), theirs.size());
        int shown = 0;
        // At most two differing rows are printed per table, to keep the output readable when a
        // whole table is off. Once one row is missing, every later pair differs after sorting.
        for (size_t i = 0; i < std::min(ours.size(), theirs.size()) && shown < 2; ++i) {
            if (ours[i] != theirs[i]) {
                ADD_FAILURE() << "ours:   " << ours[i].left(300).toStdString() << "\ntheirs: " << theirs[i].left(300).toStdString();
                ++shown;
            }
        }
    }
}

TEST(Corpus, ValuesMatchMdbtools)
{
    REQUIRE_CORPUS();
    if (!haveTool(QStringLiteral("mdb-export")))
        GTEST_SKIP() << "mdbtools is not installed";
    int tables = 0;
    int rows = 0;
    for (const QString &file : corpusFiles(QUARROW_CORPUS_DIR)) {
        if (isProtected(file))
            continue;
        const auto database = Database::open(file);
        expectTablesMatchMdbtools(*database, file, tables, rows);
    }
    // The totals show how much was actually compared, since skipped files and tables do not fail.
    std::printf("compared %d tables, %d rows\n", tables, rows);
}

// mdb-reader (npm, pinned in tests/oracle) as the second oracle: the user
// tables of every file it reads, compared by column name.

bool haveMdbReader()
{
    // The package must be installed under the oracle folder, next to the dump.mjs script that
    // mdbReaderDump runs.
    return haveTool(QStringLiteral("node"))
        && QFileInfo::exists(QStringLiteral(QUARROW_ORACLE_DIR "/node_modules/mdb-reader"));
}

QJsonObject mdbReaderDump(const QString &file, const QStringList &arguments = {})
{
    const QByteArray out = runTool(QStringLiteral("node"), QStringList{QStringLiteral(QUARROW_ORACLE_DIR "/dump.mjs"), file} + arguments);
    // Unparseable or empty output, for example after a timeout, gives an empty object. Such an
    // object has no "error" key, so callers treat it as a dump with no tables.
    return QJsonDocument::fromJson(out).object();
}

// Our value and mdb-reader's, each in one canonical text; "*" where
// mdb-reader is known to be wrong or silent.
QString mdbReaderCanonical(const Column &column, const std::optional<QString> &ours, const QJsonValue *theirs)
{
    if (column.isCalculated() || column.type == JetType::Complex || column.type == JetType::ExtDateTime
        || column.type == JetType::AccessObjectData)
        return QStringLiteral("*"); // mdb-reader: garbage, ids or unsupported
    // Exactly one side is given per call. Their side is null when the JSON value is null, and our
    // side is null when the optional is empty.
    if (theirs ? theirs->isNull() : !ours)
        return kNull;
    switch (column.type) {
    case JetType::Boolean:
        return theirs ? (theirs->toBool() ? QStringLiteral("True") : QStringLiteral("False")) : *ours;
    case JetType::Byte:
    case JetType::Integer:
    // JSON numbers arrive as doubles and are cast to a whole number to match our integer text.
    case JetType::Long: return theirs ? QString::number(qint64(theirs->toDouble())) : *ours;
    // mdb-reader wraps big integers in an object with a "bigint" field, because JSON numbers would
    // lose precision.
    case JetType::BigInt: return theirs ? theirs->toObject().value(QStringLiteral("bigint")).toString() : *ours;
    case JetType::Currency:
    case JetType::Numeric:
        // A numeric value is printed with ten decimals and then trimmed. For example, 1.5 becomes
        // "1.5000000000" and then "1.5". String values are trimmed directly.
        return canonicalDecimal(theirs ? (theirs->isString() ? theirs->toString() : QString::number(theirs->toDouble(), 'f', 10)) : *ours);
    case JetType::Single: return theirs ? QString::number(theirs->toDouble(), 'g', 6) : canonicalFloat(*ours, 6);
    case JetType::Double: return theirs ? QString::number(theirs->toDouble(), 'g', 14) : canonicalFloat(*ours, 14);
    case JetType::DateTime: {
        // mdb-reader converts dates linearly: wrong before 1899-12-30.
        const QString iso = theirs ? theirs->toObject().value(QStringLiteral("date")).toString().replace(QLatin1Char('T'), QLatin1Char(' '))
                                   : ourDateAsIso(*ours);
        // Only minutes are compared, as with mdbtools, because the two sides may round seconds
        // differently.
        return iso < QStringLiteral("1899-12-30") ? QStringLiteral("*") : iso.left(16);
    }
    case JetType::Guid: // mdb-reader leaves out the braces
        // Upper-casing both sides also removes any difference in the case of hex digits.
        return (theirs ? theirs->toString() : *ours).toUpper().remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    case JetType::Text:
    case JetType::Memo: {
        // The five bytes Windows-1252 leaves undefined: Windows keeps them as
        // U+0081 ... U+009D, mdb-reader makes them U+FFFD.
        QString text = theirs ? theirs->toString() : *ours;
        for (QChar &c : text)
            if (c == QChar(0xFFFD) || c == QChar(0x81) || c == QChar(0x8D) || c == QChar(0x8F) || c == QChar(0x90) || c == QChar(0x9D))
                c = QLatin1Char('?');
        return text;
    }
    default: {
        // Bytes: whole UTF-16 units (we drop an odd last byte).
        QString hex = theirs ? theirs->toObject().value(QStringLiteral("hex")).toString().toUpper() : bytesOfTextAsHex(*ours);
        // Cut to whole two-byte units, as in canonical(), because our text holds only whole UTF-16
        // units.
        hex.truncate(hex.size() / 4 * 4);
        return hex;
    }
    }
}

// The rows of table `name` equal mdb-reader's (`theirs`, one table of its
// dump), compared by column name, in any order.
void expectRowsMatchMdbReader(const Database &database, const QString &name, const QJsonObject &theirs)
{
    QStringList theirColumns;
    // theirColumns gives the position of each column name in mdb-reader's row arrays, which need
    // not follow our column order.
    for (const QJsonValue &column : theirs.value(QStringLiteral("columns")).toArray())
        theirColumns << column.toObject().value(QStringLiteral("name")).toString();
    auto cursor = database.openTable(name);
    std::vector<QString> ourRows, theirRows;
    for (; !cursor->eof(); cursor->moveNext()) {
        QStringList cells;
        for (int i = 0; i < cursor->fieldCount(); ++i)
            cells << mdbReaderCanonical(cursor->column(i), cursor->value(i), nullptr);
        ourRows.push_back(cells.join(QLatin1Char('\x1f')));
    }
    for (const QJsonValue &row : theirs.value(QStringLiteral("rows")).toArray()) {
        const QJsonArray values = row.toArray();
        QStringList cells;
        for (int i = 0; i < cursor->fieldCount(); ++i) {
            // Each of our fields is looked up by name in their row, so the cells line up with our
            // order before joining.
            const QJsonValue value = values.at(theirColumns.indexOf(cursor->fieldName(i)));
            cells << mdbReaderCanonical(cursor->column(i), std::nullopt, &value);
        }
        theirRows.push_back(cells.join(QLatin1Char('\x1f')));
    }
    // Both lists are sorted so that rows compare in any order, as with mdbtools.
    std::sort(ourRows.begin(), ourRows.end());
    std::sort(theirRows.begin(), theirRows.end());
    EXPECT_EQ(ourRows.size(), theirRows.size());
    int shown = 0;
    for (size_t i = 0; i < std::min(ourRows.size(), theirRows.size()) && shown < 2; ++i) {
        if (ourRows[i] != theirRows[i]) {
            ADD_FAILURE() << "ours:   " << ourRows[i].left(300).toStdString() << "\ntheirs: " << theirRows[i].left(300).toStdString();
            ++shown;
        }
    }
}

TEST(Corpus, ValuesMatchMdbReader)
{
    REQUIRE_CORPUS();
    if (!haveMdbReader())
        GTEST_SKIP() << "mdb-reader is not installed (scripts/setup.sh installs it)";
    int tables = 0;
    for (const QString &file : corpusFiles(QUARROW_CORPUS_DIR)) {
        if (isProtected(file))
            continue;
        SCOPED_TRACE(file.toStdString());
        const QJsonObject dump = mdbReaderDump(file);
        // A file that mdb-reader cannot read is reported and skipped rather than failed, since the
        // failure lies with the oracle.
        if (dump.contains(QStringLiteral("error"))) {
            // mdb-reader throws on a table with a type it does not know.
            std::printf("mdb-reader cannot read %s: %s\n", qPrintable(QFileInfo(file).fileName()),
                        qPrintable(dump.value(QStringLiteral("error")).toString()));
            continue;
        }
        const auto database = Database::open(file);
        const QJsonObject theirTables = dump.value(QStringLiteral("tables")).toObject();
        std::set<QString> ourNames;
        for (const TableEntry &table : database->tables())
            if (table.type == QStringLiteral("TABLE"))
                ourNames.insert(table.name);
        std::set<QString> theirNames;
        for (const QJsonValue &name : dump.value(QStringLiteral("names")).toObject().value(QStringLiteral("normal")).toArray())
            theirNames.insert(name.toString());
        EXPECT_EQ(ourNames, theirNames);
        for (const QString &name : ourNames) {
            // Tables that are listed but not dumped are skipped, so the names check above is the
            // only check on them.
            if (!theirTables.contains(name))
                continue;
            SCOPED_TRACE(name.toStdString());
            ++tables;
            expectRowsMatchMdbReader(*database, name, theirTables.value(name).toObject());
        }
    }
    std::printf("compared %d tables with mdb-reader\n", tables);
}

// The protected files and their passwords, as their source repositories'
// tests give them.
struct KnownPassword
{
    const char *file;
    const char *password;
};

// The file names match the keys of kProtected, and ProtectedFilesRefuseWrongPasswords looks each
// of them up there.
const KnownPassword kPasswords[] = {
    {"mdbreader__V2000_with-password.mdb", "password"},
    {"mdbreader__V2003_with-password.mdb", "password"},
    {"ucanaccess__password.mdb", "ucanaccess"},
    {"jackcessencrypt__db2007-enc.accdb", "Test123"},
    {"jackcessencrypt__db2007-oldenc.accdb", "Test123"},
    {"jackcessencrypt__db2013-enc.accdb", "1234"},
    {"jackcessencrypt__db-nonstandard.accdb", "password"},
    {"mdbreader__office-agile-4.2.accdb", "password"},
    {"mdbreader__office-agile-4.4.accdb", "password"},
};

OpenOptions withPasswords(const QStringList &passwords)
{
    // Every password given is added, and open tries them in turn, as the refusal message "any of
    // the N passwords" shows.
    OpenOptions options;
    for (const QString &password : passwords)
        options.passwords.emplace_back(password);
    return options;
}

// A plain copy of an opened protected file, for mdbtools: page 0 with its
// encoding key cleared under the header mask, then every page as the reader
// decrypted it. Empty when it cannot be written.
QString writeDecryptedCopy(const Database &database, const QString &folder)
{
    QFile source(database.path());
    if (!source.open(QIODevice::ReadOnly))
        return {};
    // Page 0 is read raw from disk at the page size of the format, 2048 bytes for Jet3 and 4096
    // otherwise. The reader's own pages start at page 1.
    QByteArray bytes = source.read(database.isJet3() ? 2048 : 4096);
    // The mask is an XOR: XORing the stored key with the plain key clears it.
    QByteArray plain = bytes.mid(0x18, 128);
    static const uint8_t maskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    Rc4(maskKey, 4).apply(reinterpret_cast<uint8_t *>(plain.data()), size_t(plain.size()));
    // Offsets 0x3E to 0x41 hold the stored encoding key. XORing each stored byte with its unmasked
    // value leaves only the mask's keystream byte there, so the copy's key unmasks to cleared.
    for (int i = 0; i < 4; ++i)
        bytes[0x3E + i] = char(bytes[0x3E + i] ^ plain[0x3E - 0x18 + i]);
    const PageFile &pages = database.file();
    // The remaining pages are appended as the reader decrypted them, so mdbtools sees a plain
    // file.
    for (uint32_t n = 1; n < pages.pageCount(); ++n)
        bytes.append(reinterpret_cast<const char *>(pages.page(n).data()), pages.pageSize());
    // The copy keeps the original file name, so the keys built by expectTablesMatchMdbtools, and
    // any kMdbtoolsFaults entry, apply to it unchanged.
    QFile copy(QDir(folder).filePath(QFileInfo(database.path()).fileName()));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
        return {};
    return copy.fileName();
}

// mdb-reader's reading of every table of a protected file (system tables
// too), table by table where it fails on some; the tables it cannot read are
// printed and left out.
QJsonObject mdbReaderTables(const QString &file, const QString &password, const QStringList &names)
{
    const QStringList withPassword = {QStringLiteral("--password"), password};
    QJsonObject dump = mdbReaderDump(file, withPassword + QStringList{QStringLiteral("--tables"), names.join(QLatin1Char(','))});
    // All tables are asked for in one run first. Only if that run fails is each table dumped
    // alone, one node process per table.
    if (!dump.contains(QStringLiteral("error")))
        return dump.value(QStringLiteral("tables")).toObject();
    QJsonObject tables;
    for (const QString &name : names) {
        dump = mdbReaderDump(file, withPassword + QStringList{QStringLiteral("--tables"), name});
        if (dump.contains(QStringLiteral("error")))
            std::printf("mdb-reader cannot read %s of %s: %s\n", qPrintable(name), qPrintable(QFileInfo(file).fileName()),
                        qPrintable(dump.value(QStringLiteral("error")).toString()));
        else
            tables.insert(name, dump.value(QStringLiteral("tables")).toObject().value(name));
    }
    return tables;
}

// Each protected file opens with its password, and its tables, system
// tables included, equal mdb-reader's reading where mdb-reader can read the
// file, and mdbtools' reading of the decrypted pages.
TEST(Corpus, ProtectedFilesOpenWithTheirPasswordAndMatchTheOracles)
{
    REQUIRE_CORPUS();
    // The decrypted copies are written here and deleted when the folder goes out of scope at the
    // end of the test.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int tables = 0, rows = 0, readerTables = 0;
    for (const KnownPassword &known : kPasswords) {
        const QString file = QDir(QString::fromUtf8(QUARROW_CORPUS_DIR)).filePath(QString::fromUtf8(known.file));
        const QString password = QString::fromUtf8(known.password);
        SCOPED_TRACE(known.file);
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<Database> database;
        try {
            // A file that does not open is recorded as a failure and skipped, so the remaining
            // files are still checked.
            database = Database::open(file, withPasswords({password}));
        } catch (const AccessError &error) {
            ADD_FAILURE() << error.description().toStdString();
            continue;
        }
        std::printf("%s opened with its password in %lld ms\n", known.file, qint64(timer.elapsed()));
        QStringList names;
        for (const TableEntry &table : database->tables())
            if (table.type != QStringLiteral("LINK") && table.type != QStringLiteral("PASS-THROUGH"))
                names << table.name;
        // The catalogue table must appear, which shows that the system tables were decrypted and
        // listed.
        EXPECT_TRUE(names.contains(QStringLiteral("MSysObjects")));

        if (haveMdbReader()) {
            const QJsonObject dump = mdbReaderDump(file, {QStringLiteral("--password"), password});
            if (dump.contains(QStringLiteral("error"))) {
                std::printf("mdb-reader cannot read %s: %s\n", known.file, qPrintable(dump.value(QStringLiteral("error")).toString()));
            } else {
                std::set<QString> theirNames;
                // Both mdb-reader lists are merged because names here includes system tables as
                // well as user tables.
                for (const char *kind : {"normal", "system"})
                    for (const QJsonValue &name : dump.value(QStringLiteral("names")).toObject().value(QLatin1String(kind)).toArray())
                        theirNames.insert(name.toString());
                EXPECT_EQ(std::set<QString>(names.begin(), names.end()), theirNames);
                const QJsonObject theirTables = mdbReaderTables(file, password, names);
                for (const QString &name : names) {
                    if (!theirTables.contains(name))
                        continue;
                    SCOPED_TRACE(name.toStdString());
                    ++readerTables;
                    expectRowsMatchMdbReader(*database, name, theirTables.value(name).toObject());
                }
            }
        }
        if (haveTool(QStringLiteral("mdb-export"))) {
            const QString copy = writeDecryptedCopy(*database, folder.path());
            // Without a copy mdbtools has nothing to read, so the test stops here rather than
            // comparing against an empty file.
            ASSERT_FALSE(copy.isEmpty());
            expectTablesMatchMdbtools(*database, copy, tables, rows);
        }
    }
    std::printf("compared %d tables of protected files with mdb-reader; %d tables, %d rows with mdbtools\n", readerTables,
                tables, rows);
}

// Each protected file refuses wrong passwords (one differing only in case
// among them) with the kind it is refused with when no password is given.
TEST(Corpus, ProtectedFilesRefuseWrongPasswords)
{
    REQUIRE_CORPUS();
    for (const KnownPassword &known : kPasswords) {
        const QString name = QString::fromUtf8(known.file);
        const QString file = QDir(QString::fromUtf8(QUARROW_CORPUS_DIR)).filePath(name);
        const QString password = QString::fromUtf8(known.password);
        // The first character decides the case change. An initial upper-case letter lower-cases
        // the whole password, and any other letter upper-cases it, so "Abc1" becomes "abc1" and
        // "abc1" becomes "ABC1". A password that does not start with a letter has "x" appended
        // instead.
        const QString wrongCase = password.at(0).isLetter() ? password.at(0).isUpper() ? password.toLower() : password.toUpper()
                                                            : password + QLatin1Char('x');
        SCOPED_TRACE(known.file);
        try {
            Database::open(file, withPasswords({QStringLiteral("wrong"), wrongCase}));
            ADD_FAILURE() << "opened";
        } catch (const AccessError &error) {
            // A wrong password must fail with the same kind as no password, Password or Encrypted,
            // taken from kProtected.
            EXPECT_EQ(error.kind(), kProtected.at(name));
            // The message must match exactly, including the file's full path and the count of two
            // passwords tried.
            EXPECT_EQ(error.description(),
                      QStringLiteral("Not a valid password: \"%1\" did not accept any of the 2 passwords given.").arg(file));
        }
    }
}

// Values mdbtools cannot check: each row of the table has the `expected`
// text in `column` for the row whose `keyColumn` holds `key`.
struct KnownValue
{
    const char *file;
    const char *table;
    const char *keyColumn;
    const char *key;
    const char *column;
    const char *expected;
    // Zero leaves the Jet3 code page at the reader's default.
    uint16_t codePage = 0;
    // A null password opens the file without any password.
    const char *password = nullptr;
};

const KnownValue kKnownValues[] = {
    {"ucanaccess__charsetGBK.mdb", "table1", "ID", "2", "field1", "GBK\u7f16\u7801", 936},
    {"ucanaccess__charsetGBK.mdb", "table1", "ID", "2", "field1", "GBK\u00b1\u00e0\u00c2\u00eb"},
    {"mdbreader__attachments.accdb", "Table1", "ID", "3", "Attachments", "attachment1.txt, attachment2.txt, attachment3.txt"},
    {"mdbreader__attachments.accdb", "Table1", "ID", "1", "Attachments", ""},
    {"jackcess__complexDataTestV2007.accdb", "Table1", "id", "row2", "multi-value-data", "value1, value4"},
    {"jackcess__complexDataTestV2007.accdb", "Table1", "id", "row2", "attach-data", "test_data.txt, test_data2.txt"},
    {"jackcess__calcFieldTestV2010.accdb", "Table1", "ID", "1", "LastFirst", "Wayne, Bruce"},
    {"jackcess__calcFieldTestV2010.accdb", "Table1", "ID", "1", "LastFirstLen", "12"},
    {"jackcess__calcFieldTestV2010.accdb", "Table1", "ID", "1", "MonthlySalary", "83333.3333"},
    {"jackcess__calcFieldTestV2010.accdb", "Table1", "ID", "1", "SalaryTest", "1000000"},
    {"jackcess__calcFieldTestV2010.accdb", "Table1", "ID", "1", "DecimalTest", "50.325"},
    {"jackcess__calcFieldTestV2010.accdb", "Table1", "ID", "2", "DecimalTest", "-36.2222"},
    {"jackcess__testEmoticonsV2010.accdb", "data", "key", "128512", "data", "a\U0001F600a"},
    {"mdbreader__bigint.accdb", "Table", "ID", "1", "Numeric", "42"},
    {"mdbtestdata__DateTestDatabase.mdb", "DateTest", "IDCol", "2", "DateTimeCol", "1/1/9999"},
    {"mdbtestdata__DateTestDatabase.mdb", "DateTest", "IDCol", "3", "DateTimeCol", "1/1/1898"},
    // Rows that jackcess-encrypt's own tests expect in its encrypted files.
    {"jackcessencrypt__db2007-enc.accdb", "Table1", "ID", "1", "Field1", "foo", 0, "Test123"},
    {"jackcessencrypt__db2007-oldenc.accdb", "Table1", "ID", "1", "Field1", "foo", 0, "Test123"},
    {"jackcessencrypt__db2013-enc.accdb", "Customers", "ID", "7", "Field1", "f", 0, "1234"},
};

TEST(Corpus, ValuesMdbtoolsCannotShow)
{
    REQUIRE_CORPUS();
    for (const KnownValue &known : kKnownValues) {
        const QString file = QDir(QString::fromUtf8(QUARROW_CORPUS_DIR)).filePath(QString::fromUtf8(known.file));
        SCOPED_TRACE(std::string(known.file) + " " + known.column + " " + known.key);
        // A password is passed only when the entry has one, and jet3CodePage is set from the entry
        // in every case, including zero.
        OpenOptions options = withPasswords(known.password ? QStringList{QString::fromUtf8(known.password)} : QStringList{});
        options.jet3CodePage = known.codePage;
        const auto database = Database::open(file, options);
        auto cursor = database->openTable(QString::fromUtf8(known.table));
        int keyField = -1, valueField = -1;
        for (int i = 0; i < cursor->fieldCount(); ++i) {
            // If two columns share a name, the later one is used. The key column and the value
            // column may be the same column.
            if (cursor->fieldName(i) == QString::fromUtf8(known.keyColumn))
                keyField = i;
            if (cursor->fieldName(i) == QString::fromUtf8(known.column))
                valueField = i;
        }
        ASSERT_GE(keyField, 0);
        ASSERT_GE(valueField, 0);
        bool found = false;
        for (; !cursor->eof(); cursor->moveNext()) {
            // Every row with the key is checked, not just the first, and found records that at
            // least one such row exists.
            if (cursor->text(keyField) != QString::fromUtf8(known.key))
                continue;
            found = true;
            EXPECT_EQ(cursor->text(valueField).toString(), QString::fromUtf8(known.expected));
        }
        EXPECT_TRUE(found);
    }
}

// Access's own text of Date/Time Extended values, kept by the file's author
// in a text column, must equal ours.
TEST(Corpus, ExtendedDatesMatchAccessText)
{
    REQUIRE_CORPUS();
    const auto database = Database::open(QDir(QString::fromUtf8(QUARROW_CORPUS_DIR)).filePath(QStringLiteral("jackcess__extDateTestV2019.accdb")));
    auto cursor = database->openTable(QStringLiteral("Table1"));
    int rows = 0;
    for (; !cursor->eof(); cursor->moveNext(), ++rows) {
        // The column positions are asserted on each row, so a change in the table's layout stops
        // the test instead of comparing the wrong fields.
        ASSERT_EQ(cursor->fieldName(2), QStringLiteral("DateExt"));
        ASSERT_EQ(cursor->fieldName(4), QStringLiteral("DateExtStr"));
        // value() returns an optional, so a NULL on either side must also be NULL on the other.
        EXPECT_EQ(cursor->value(2), cursor->value(4));
    }
    // The row count guards against a cursor that ends early, which would otherwise pass with
    // nothing compared.
    EXPECT_EQ(rows, 9);
}

// Every damaged file ends in rows or in a failure, never a crash or hang.
TEST(Corpus, DamagedFilesEndInRowsOrFailure)
{
    const QStringList files = corpusFiles(QUARROW_DAMAGED_CORPUS_DIR);
    if (files.isEmpty())
        GTEST_SKIP() << "no damaged corpus at " << QUARROW_DAMAGED_CORPUS_DIR;
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        QElapsedTimer timer;
        timer.start();
        int failures = 0;
        try {
            const auto database = Database::open(file);
            // Each table is read in its own try, so one failing table still lets the later tables
            // be read.
            for (const TableEntry &table : database->tables()) {
                try {
                    auto cursor = database->openTable(table.name);
                    for (; !cursor->eof(); cursor->moveNext())
                        for (int i = 0; i < cursor->fieldCount(); ++i)
                            cursor->text(i);
                } catch (const RuntimeError &error) {
                    // A failure must name the file. Linked and pass-through tables are exempt,
                    // since their errors may concern another source.
                    EXPECT_TRUE(error.description().contains(QFileInfo(file).fileName()) || table.type.contains(QStringLiteral("LINK"))
                                || table.type == QStringLiteral("PASS-THROUGH"))
                        << error.description().toStdString();
                    ++failures;
                }
            }
        } catch (const AccessError &error) {
            EXPECT_TRUE(error.description().contains(QFileInfo(file).fileName())) << error.description().toStdString();
            ++failures;
        }
        // The elapsed time covers opening the file and reading all of its tables, which is how a
        // near-hang is caught without a watchdog.
        EXPECT_LT(timer.elapsed(), 20000) << "took too long";
        std::printf("%s: %d failures\n", qPrintable(QFileInfo(file).fileName()), failures);
    }
}

} // namespace
} // namespace quarrow
