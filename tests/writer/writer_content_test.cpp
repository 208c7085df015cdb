// Long values (inline, one LVAL row, chains), Unicode with and without
// compression, unusual names and tables over many pages, read back by
// mdb-reader and mdbtools.

#include "oracles.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

// A text or memo column stored without Unicode compression.
ColumnDesign uncompressed(const QString &name, ColumnType type)
{
    // Starts from column()'s design for this name and type and turns off only compression.
    ColumnDesign c = column(name, type);
    c.compressible = false;
    return c;
}

// Decodes the UTF-8 literals of this file, so non-ASCII test strings become the intended
// characters.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Deterministic text of `length` characters drawn from `alphabet`.
QString filler(qsizetype length, const QString &alphabet)
{
    QString out;
    out.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        out += alphabet[(i * 7 + i / 13) % alphabet.size()];
    return out;
}

QString cellText(const QJsonValue &v)
{
    // Integer JSON values print without a fraction, so they compare with the mdbtools text;
    // anything else uses toString.
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

QByteArray blob(qsizetype length)
{
    QByteArray out(length, '\0');
    for (qsizetype i = 0; i < length; ++i)
        out[i] = char((i * 31 + i / 251) & 0xFF);
    return out;
}

// Writes memo, uncompressed memo and OLE values at sizes on both sides of each storage limit and
// checks that both readers return them exactly.
TEST(WriterContent, LongValuesOfEverySizeReadBackExactly)
{
    const QString latin = QStringLiteral("abcdefghij KLMNOP 0123456789 ");
    const QString cyrillic = text("Съешь же ещё этих мягких булок ");
    // Lengths around the storage limits: inline up to 64 bytes, one LVAL row
    // up to 4076 bytes, chains above. Compressed Latin text takes 2 + n bytes,
    // plain text 2n bytes.
    struct Case
    {
        const char *label;
        QString memo;
        QString plainMemo;
        QByteArray ole;
    };
    // Worked sizes: compressed 62 characters take 64 bytes and 63 take 65; plain 32 characters
    // take 64 bytes and 33 take 66. Plain Cyrillic 2038 takes 4076 bytes and 2039 takes 4078, so
    // each pair straddles a limit.
    const std::vector<Case> cases = {
        {"empty", QString(), QString(), QByteArray()},
        {"inline", filler(62, latin), filler(32, latin), blob(64)},
        {"just past inline", filler(63, latin), filler(33, latin), blob(65)},
        {"single row", filler(3000, latin), filler(2038, cyrillic), blob(4076)},
        {"two-row chain", filler(4075, latin), filler(2039, cyrillic), blob(4077)},
        {"long chain", filler(40000, latin), filler(30000, cyrillic), blob(100000)},
    };
    TableDesign table;
    table.name = QStringLiteral("Long Values");
    table.columns = {column(QStringLiteral("Label"), ColumnType::Text),
                     column(QStringLiteral("Memo"), ColumnType::Memo),
                     uncompressed(QStringLiteral("Plain Memo"), ColumnType::Memo),
                     column(QStringLiteral("Blob"), ColumnType::Ole)};
    for (const Case &c : cases)
        table.rows.push_back({QString::fromLatin1(c.label), c.memo, c.plainMemo, c.ole});
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("long.mdb"), oneTable(AccessFormat::Jet4, table));
    ASSERT_FALSE(path.isEmpty());

    const QJsonArray rows = readerRows(readWithMdbReader(path), table.name);
    const std::vector<QStringList> exported = exportTable(path, table.name);
    ASSERT_EQ(rows.size(), qsizetype(cases.size()));
    ASSERT_EQ(exported.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const QJsonArray row = rows[qsizetype(i)].toArray();
        // Column 0 is only the label and is not compared.
        EXPECT_EQ(row[1], QJsonValue(c.memo)) << c.label;
        EXPECT_EQ(row[2], QJsonValue(c.plainMemo)) << c.label;
        // mdb-reader returns OLE data as an object with lowercase hex; the mdbtools check below
        // expects uppercase hex.
        EXPECT_EQ(row[3], QJsonValue(QJsonObject{
                              {QStringLiteral("hex"), QString::fromLatin1(c.ole.toHex())}}))
            << c.label;
        // mdbtools prints an empty (zero-length) Memo as NULL, an empty OLE value as "".
        const bool empty = c.ole.isEmpty();
        EXPECT_EQ(exported[i][1], empty ? kNull : c.memo) << c.label << " (mdbtools)";
        EXPECT_EQ(exported[i][2], empty ? kNull : c.plainMemo) << c.label << " (mdbtools)";
        EXPECT_EQ(exported[i][3], QString::fromLatin1(c.ole.toHex().toUpper()))
            << c.label << " (mdbtools)";
    }
}

// Stores each string in a compressed text, a plain text and a memo column of an Ace12 file.
// mdb-reader must return every case and mdbtools the BMP-only ones; the raw file is then searched
// for the stored byte forms.
TEST(WriterContent, UnicodeTextWithAndWithoutCompression)
{
    struct Case
    {
        QString value;
        bool mdbtoolsReadsIt;
    };
    const std::vector<Case> cases = {
        {text("compressible ascii text"), true},
        {text("Grüße aus Köln, déjà vu"), true},
        {text("Привет, мир"), true},
        {text("日本語のテキスト"), true},
        {text("مرحبا بالعالم"), true},
        {text("John Иванов Smith"), true},
        {text("Ā ending with U+0100"), true},
        // mdbtools 1.0.0 turns characters outside the BMP into '?'.
        {text("party 🎉 time 😀"), false},
        {text("𝔘𝔫𝔦𝔠𝔬𝔡𝔢 math letters"), false},
    };
    TableDesign table;
    table.name = QStringLiteral("Unicode");
    table.columns = {column(QStringLiteral("Packed"), ColumnType::Text),
                     uncompressed(QStringLiteral("Plain"), ColumnType::Text),
                     column(QStringLiteral("Memo"), ColumnType::Memo)};
    for (const Case &c : cases)
        table.rows.push_back({c.value, c.value, c.value});
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("unicode.accdb"), oneTable(AccessFormat::Ace12, table));
    ASSERT_FALSE(path.isEmpty());

    const QJsonArray rows = readerRows(readWithMdbReader(path), table.name);
    const std::vector<QStringList> exported = exportTable(path, table.name);
    ASSERT_EQ(rows.size(), qsizetype(cases.size()));
    ASSERT_EQ(exported.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(rows[qsizetype(i)].toArray()[c].toString(), cases[i].value) << "column " << c;
            if (cases[i].mdbtoolsReadsIt) {
                EXPECT_EQ(exported[i][c], cases[i].value) << "column " << c << " (mdbtools)";
            }
        }
    }

    // The compressible column holds the one-byte form, mixed mode included;
    // the other column holds UTF-16.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The compressed form is expected to start with the bytes FF FE, followed by one byte per
    // ASCII character.
    EXPECT_TRUE(bytes.contains(QByteArray("\xFF\xFE"
                                          "compressible ascii text")));
    const QString ivanov = text("Иванов");
    // In the mixed string, a zero byte switches from one-byte characters to UTF-16 for the
    // Cyrillic name, and a second zero byte switches back.
    const QByteArray mixed =
        QByteArray("\xFF\xFEJohn ") + '\0' +
        QByteArray(reinterpret_cast<const char *>(ivanov.utf16()), ivanov.size() * 2) + '\0' +
        QByteArray(" Smith");
    EXPECT_TRUE(bytes.contains(mixed));
    const QString plain = text("compressible ascii text");
    // The uncompressed copy in "Plain" must appear as the string's UTF-16 code units, two bytes
    // per character.
    EXPECT_TRUE(bytes.contains(
        QByteArray(reinterpret_cast<const char *>(plain.utf16()), plain.size() * 2)));
}

// Tables and columns whose names have spaces, brackets, punctuation and non-ASCII letters must be
// listed and read back under exactly those names, in design order.
TEST(WriterContent, NamesWithSpacesBracketsAndNonAsciiLetters)
{
    const QStringList tableNames = {text("Order Details"), text("Kunden [Archiv] Übersicht"),
                                    text("Заказы 2024"), text("顧客")};
    const QStringList columnNames = {text("Unit Price"), text("[Bracketed]"), text("Straße & Nr."),
                                     text("名前"), text("Größe (cm)")};
    DatabaseDesign design;
    for (const QString &name : tableNames) {
        TableDesign table;
        table.name = name;
        for (const QString &c : columnNames)
            table.columns.push_back(column(c, ColumnType::Text));
        // The first cell repeats the table name, so each table's export shows which table it came
        // from.
        table.rows = {Row{name, QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                          QStringLiteral("e")}};
        design.tables.push_back(table);
    }
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("names.mdb"), design);
    ASSERT_FALSE(path.isEmpty());

    const QStringList listed =
        QString::fromUtf8(runTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path}).out)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(listed, tableNames);
    const QJsonObject dump = readWithMdbReader(path);
    EXPECT_EQ(dump.value(QStringLiteral("names"))
                  .toObject()
                  .value(QStringLiteral("normal"))
                  .toVariant()
                  .toStringList(),
              tableNames);
    for (const QString &name : tableNames) {
        QStringList columns;
        for (const QJsonValue &c : dump.value(QStringLiteral("tables"))
                                       .toObject()
                                       .value(name)
                                       .toObject()
                                       .value(QStringLiteral("columns"))
                                       .toArray())
            columns << c.toObject().value(QStringLiteral("name")).toString();
        EXPECT_EQ(columns, columnNames) << name.toStdString();
        const std::vector<QStringList> exported = exportTable(path, name);
        ASSERT_EQ(exported.size(), 1u);
        EXPECT_EQ(exported[0][0], name);
    }
}

// Enough rows for hundreds of data pages; the wide table needs more than 512
// pages, so its page list is a reference map with bitmap pages.
TEST(WriterContent, ManyPagesOfRowsAreAllRead)
{
    const QString wideText = filler(255, text("широкий текст "));
    DatabaseDesign design;
    TableDesign narrow;
    narrow.name = QStringLiteral("Narrow");
    narrow.columns = {column(QStringLiteral("N"), ColumnType::Long),
                      column(QStringLiteral("T"), ColumnType::Text)};
    // generatedRows with a generator replaces an explicit rows list; the generator is called once
    // per index to fill that row.
    narrow.generatedRows = 20000;
    // Must be deterministic, because the test calls it again with the same index to rebuild the
    // expected values.
    narrow.generator = [](qint64 i, Row &row) {
        row[0] = i;
        row[1] = QStringLiteral("row %1").arg(i);
    };
    TableDesign wide;
    wide.name = QStringLiteral("Wide");
    wide.columns = {column(QStringLiteral("N"), ColumnType::Long),
                    column(QStringLiteral("A"), ColumnType::Text),
                    column(QStringLiteral("B"), ColumnType::Text),
                    column(QStringLiteral("C"), ColumnType::Text)};
    wide.generatedRows = 1300;
    // Captures wideText by reference; it lives until the end of this test, after the file has been
    // written.
    wide.generator = [&wideText](qint64 i, Row &row) {
        row[0] = i;
        row[1] = row[2] = row[3] = wideText;
    };
    design.tables = {narrow, wide};
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("pages.mdb"), design);
    ASSERT_FALSE(path.isEmpty());
    // More than 700 pages of 4096 bytes, so the data really spans hundreds of pages.
    EXPECT_GT(QFileInfo(path).size(), 700 * 4096);

    const QJsonObject dump = readWithMdbReader(path);
    for (const TableDesign *t : {&narrow, &wide}) {
        const QJsonArray rows = readerRows(dump, t->name);
        const std::vector<QStringList> exported = exportTable(path, t->name);
        ASSERT_EQ(rows.size(), t->generatedRows) << t->name.toStdString();
        ASSERT_EQ(qint64(exported.size()), t->generatedRows) << t->name.toStdString();
        for (qint64 i = 0; i < t->generatedRows; ++i) {
            // The Row is sized to the column count first, because the generator assigns cells by
            // index.
            Row expected(t->columns.size());
            t->generator(i, expected);
            const QJsonArray row = rows[i].toArray();
            // ASSERT stops at the first wrong row, instead of reporting thousands of follow-on
            // failures.
            ASSERT_EQ(row[0].toInteger(), i);
            ASSERT_EQ(row[1].toString(), std::get<QString>(expected[1]));
            ASSERT_EQ(exported[size_t(i)][0], QString::number(i));
            ASSERT_EQ(exported[size_t(i)][1], std::get<QString>(expected[1]));
        }
    }
    // mdb-count counts rows separately from the export, as a third check on the narrow table's
    // total.
    EXPECT_EQ(runTool(QStringLiteral("mdb-count"), {path, QStringLiteral("Narrow")}).out.trimmed(),
              "20000");
}


// 200 columns with long names need a table definition over several pages.
TEST(WriterContent, WideTablesSpanSeveralDefinitionPages)
{
    TableDesign table;
    table.name = QStringLiteral("Wide");
    Row row;
    for (int i = 0; i < 200; ++i) {
        // Even-indexed columns are Text and odd ones Long, and each row cell matches its column's
        // type.
        const bool isText = i % 2 == 0;
        table.columns.push_back(column(QStringLiteral("Column number %1 with a long name").arg(i),
                                       isText ? ColumnType::Text : ColumnType::Long));
        row.push_back(isText ? Value{QStringLiteral("t%1").arg(i)} : Value{qint64(i)});
    }
    table.rows = {row, row};
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("wide.mdb"), oneTable(AccessFormat::Jet4, table));
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype tdef = 7 * 4096; // pages 2-5 hold the Jet system tables, 6 MSysAccessStorage
    ASSERT_EQ(bytes.at(tdef), 0x02);
    // The four bytes at offset 4 are expected to be non-zero when the definition carries on to a
    // further page.
    EXPECT_NE(bytes.mid(tdef + 4, 4), QByteArray(4, '\0'))
        << "the definition continues on another page";

    const QJsonObject dump = readWithMdbReader(path);
    const QJsonArray columns = dump.value(QStringLiteral("tables"))
                                   .toObject()
                                   .value(table.name)
                                   .toObject()
                                   .value(QStringLiteral("columns"))
                                   .toArray();
    ASSERT_EQ(columns.size(), 200);
    // The last column's long name must survive the split across definition pages.
    EXPECT_EQ(columns[199].toObject().value(QStringLiteral("name")).toString(),
              table.columns[199].name);
    const QJsonArray rows = readerRows(dump, table.name);
    const std::vector<QStringList> exported = exportTable(path, table.name);
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(exported.size(), 2u);
    for (int i = 0; i < 200; ++i) {
        const QString expected = i % 2 == 0 ? QStringLiteral("t%1").arg(i) : QString::number(i);
        // Only the second row is compared; both rows are the same Row.
        EXPECT_EQ(cellText(rows[1].toArray()[i]), expected);
        EXPECT_EQ(exported[1][i], expected);
    }
}


// Deleted rows (0xC000), moved rows behind a pointer (0x4000 -> 0x8000) and
// stale rows on a page outside the usage map: readers keep exactly the live rows.
TEST(WriterContent, DeletedOverflowAndStaleRowsLeaveOnlyLiveRows)
{
    TableDesign table;
    table.name = QStringLiteral("Churn");
    table.columns = {column(QStringLiteral("N"), ColumnType::Long),
                     column(QStringLiteral("T"), ColumnType::Text)};
    for (qint64 i = 0; i < 10; ++i)
        table.rows.push_back({i, QStringLiteral("row %1").arg(i)});
    // Indexes into rows: 2 and 5 are deleted, 3 and 7 are moved behind a pointer, and one extra
    // row (99) sits on a page outside the usage map.
    table.deletedRows = {2, 5};
    table.overflowRows = {3, 7};
    table.staleRows = {{qint64(99), QStringLiteral("stale")}};
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("churn.mdb"), oneTable(AccessFormat::Jet4, table));
    ASSERT_FALSE(path.isEmpty());

    // The ten rows minus deleted 2 and 5; moved rows 3 and 7 still count, and the stale row 99
    // must not appear.
    const QStringList live = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3"),
                              QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("7"),
                              QStringLiteral("8"), QStringLiteral("9")};
    QStringList fromReader;
    for (const QJsonValue &row : readerRows(readWithMdbReader(path), table.name))
        fromReader << QString::number(row.toArray()[0].toInteger());
    QStringList fromTools;
    for (const QStringList &row : exportTable(path, table.name))
        fromTools << row[0];
    // Both readers read moved rows where they lie, so only the set is fixed.
    fromReader.sort();
    fromTools.sort();
    EXPECT_EQ(fromReader, live);
    EXPECT_EQ(fromTools, live);
    // mdb-count must agree that 8 rows are live.
    EXPECT_EQ(runTool(QStringLiteral("mdb-count"), {path, table.name}).out.trimmed(), "8");
}

} // namespace
} // namespace quarrow::test
