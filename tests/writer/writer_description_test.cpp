// The JSON description format, the mkaccess command and the damage helpers.

#include "accesswriter.h"
#include "damage.h"
#include "oracles.h"
#include "designjson.h"

#include <QFile>

#include <gtest/gtest.h>

#include <bit>

namespace quarrow::test {
namespace {

// Exercises parseDatabaseDesign, buildDatabase, the mkaccess tool and the damage helpers,
// asserting only on resulting values, bytes or error text. JSON text goes through
// parseDatabaseDesign into a DatabaseDesign of typed cells. On failure it returns no design and an
// error that starts with a path such as tables[0].rows[1][0]. buildDatabase then turns a design
// into file bytes, or into an empty array plus an error when a value does not fit its column or
// format. The mkaccess test runs the same pipeline as a child process, and the last test checks
// the damage helpers against a freshly built empty database.
TEST(WriterDesign, JsonValuesBecomeTypedValues)
{
    // Each cell shape appears once: strings parsed according to their column's type, a bare number
    // for a datetime, null, and the repeat, hex and repeatHex objects. The second row reuses the
    // same columns with the other shapes.
    const QByteArray json = R"js({"format": "ace14", "password": "", "created": "2020-02-29T12:00",
      "tables": [{"name": "T", "hidden": true, "columns": [
        {"name": "M", "type": "currency"}, {"name": "D", "type": "datetime"}, {"name": "X", "type": "memo"},
        {"name": "B", "type": "ole"}, {"name": "G", "type": "guid"}, {"name": "N", "type": "decimal", "precision": 10, "scale": 2},
        {"name": "L", "type": "long", "autoNumber": true}, {"name": "Y", "type": "yesno"}],
        "rows": [["-12.34", "1899-12-29T06:00", {"repeat": "ab", "times": 3}, {"hex": "00ff"},
                  "{2DC973A3-34EC-436E-8F58-10EE39882E82}", "3.5", "2147483647", true],
                 [null, 45000.25, "x", {"repeatHex": "01", "times": 2}, null, null, 5, false]]}],
      "queries": [{"name": "Q", "kind": "crosstab", "columns": [{"expression": "Sum(M)", "flag": 0}], "from": ["T"]}],
      "forms": [{"name": "F", "code": ["Sub A()", "End Sub"]}], "modules": [{"name": "C", "kind": "class", "code": []}]})js";
    QString error;
    const auto design = parseDatabaseDesign(json, &error);
    ASSERT_TRUE(design) << error.toStdString();
    EXPECT_EQ(design->format, AccessFormat::Ace14);
    // days carries the time of day as a fraction, so this compares both the date and the 12:00.
    EXPECT_EQ(design->created.days, accessDate(QDate(2020, 2, 29), 12).days);
    const TableDesign &t = design->tables.at(0);
    EXPECT_TRUE(t.hidden);
    // Columns are indexed in JSON order: 6 is the autoNumber column L, 5 is the decimal N.
    EXPECT_TRUE(t.columns[6].autoNumber);
    EXPECT_EQ(t.columns[5].scale, 2);
    // Currency is counted in ten-thousandths, so -12.34 × 10000 = -123400. 1899-12-29T06:00 is one
    // day before the zero day plus six hours. It is expected as -1.25, not -0.75, so the quarter
    // day takes the sign of the day part. The repeat object expands to ababab.
    const Row expected = {CurrencyValue{-123400},
                          DateTimeValue{-1.25},
                          QStringLiteral("ababab"),
                          QByteArray("\x00\xff", 2),
                          QUuid(QStringLiteral("{2DC973A3-34EC-436E-8F58-10EE39882E82}")),
                          DecimalValue{QStringLiteral("3.5")},
                          qint64(2147483647),
                          true};
    // The whole Row is compared, so each cell must also hold the matching variant alternative: the
    // decimal stays as its text 3.5 and the long as qint64.
    EXPECT_TRUE(t.rows[0] == expected);
    // JSON null becomes the monostate alternative, an empty cell.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t.rows[1][0]));
    // A JSON number in a datetime column is taken as the day count itself.
    EXPECT_EQ(std::get<DateTimeValue>(t.rows[1][1]).days, 45000.25);
    EXPECT_EQ(std::get<QByteArray>(t.rows[1][3]), QByteArray("\x01\x01"));
    EXPECT_EQ(design->queries.at(0).kind, QueryDesign::Kind::Crosstab);
    // The form lands in documents; its code lines are joined with newlines, with none after the
    // last line.
    ASSERT_EQ(design->documents.size(), 1u);
    EXPECT_EQ(design->documents[0].moduleCode, QStringLiteral("Sub A()\nEnd Sub"));
    EXPECT_EQ(design->modules.at(0).kind, ModuleDesign::Kind::Class);
}

TEST(WriterDesign, JsonErrorsNameTheirPlace)
{
    // Indexes count from zero, and a valid first row does not hide an error in the second.
    // 2020-13-01 fails as a date because there is no month 13.
    const std::pair<const char *, const char *> cases[] = {
        {"[1]", "not a JSON object"},
        {R"js({"format": "jet5"})js", "format: must be jet3, jet4"},
        {R"js({"tables": [{"name": "T", "columns": [{"name": "A", "type": "money"}]}]})js",
         "tables[0].columns[0]: unknown column type 'money'"},
        {R"js({"tables": [{"name": "T", "columns": [{"name": "A", "type": "long"}], "rows": [[1], ["x"]]}]})js",
         "tables[0].rows[1][0]: expected an integer"},
        {R"js({"tables": [{"name": "T", "columns": [{"name": "A", "type": "long"}], "rows": [[1, 2]]}]})js",
         "tables[0].rows[0]: 2 values for 1 columns"},
        {R"js({"tables": [{"name": "T", "columns": [{"name": "A", "type": "datetime"}], "rows": [["2020-13-01"]]}]})js",
         "tables[0].rows[0][0]: expected a date"},
        {R"js({"queries": [{"name": "Q", "kind": "merge"}]})js",
         "queries[0]: unknown query kind 'merge'"},
    };
    for (const auto &[json, message] : cases) {
        QString error;
        EXPECT_FALSE(parseDatabaseDesign(json, &error)) << json;
        // Only a substring is required, so the full message may carry more text around it.
        EXPECT_TRUE(error.contains(QLatin1String(message)))
            << error.toStdString() << " vs " << message;
    }
}

TEST(WriterDesign, WriterRefusesValuesThatDoNotFit)
{
    // Wraps one value in a one-table, one-column, one-row design. Scale 2 is set for every type
    // but only matters to the Decimal case.
    auto tableWith = [](ColumnType type, Value value, int size = 255) {
        DatabaseDesign design;
        TableDesign t;
        t.name = QStringLiteral("T");
        ColumnDesign c;
        c.name = QStringLiteral("C");
        c.type = type;
        c.size = size;
        c.scale = 2;
        t.columns = {c};
        t.rows = {Row{std::move(value)}};
        design.tables = {t};
        return design;
    };
    // Byte allows 0 to 255, so 256 is one past the top. abcd is four characters in a size-3
    // column, and 1.234 has three decimals against scale 2. A string is refused for a Double even
    // if it looks numeric. BigInt is refused under the design's default format.
    const std::pair<DatabaseDesign, const char *> cases[] = {
        {tableWith(ColumnType::Byte, qint64(256)),
         "row 1 column 'C': expected an integer from 0 to 255"},
        {tableWith(ColumnType::Text, QStringLiteral("abcd"), 3), "exceeds the size 3"},
        {tableWith(ColumnType::Decimal, DecimalValue{QStringLiteral("1.234")}),
         "more than 2 decimals"},
        {tableWith(ColumnType::Double, QStringLiteral("1.5")), "expected a floating-point value"},
        {tableWith(ColumnType::BigInt, qint64(1)), "BigInt needs ACE 16"},
    };
    for (const auto &[design, message] : cases) {
        QString error;
        // A refused design yields an empty byte array, not a partial file.
        EXPECT_TRUE(buildDatabase(design, &error).isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(message))) << error.toStdString();
    }
}

// mkaccess runs as a child process from the QUARROW_MKACCESS path. A valid description must give a
// file mdbtools can export. An invalid one must give exit code 1, an error prefixed with the input
// file name and the JSON path, and no output file.
TEST(WriterDesign, MkaccessWritesTheDescribedFileAndReportsBadInput)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.json"));
    const QString bad = dir.filePath(QStringLiteral("bad.json"));
    auto write = [](const QString &path, const QByteArray &data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(
        good,
        R"js({"format": "ace12", "tables": [{"name": "People", "columns": [{"name": "Name", "type": "text"}], "rows": [["john"]]}]})js");
    write(bad,
          R"js({"tables": [{"name": "People", "columns": [{"name": "Name", "type": "nope"}]}]})js");
    const QString out = dir.filePath(QStringLiteral("out.accdb"));
    const ToolRun ok = runTool(QStringLiteral(QUARROW_MKACCESS), {good, out});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    const std::vector<QStringList> rows = exportTable(out, QStringLiteral("People"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], QStringLiteral("john"));
    const ToolRun failed =
        runTool(QStringLiteral(QUARROW_MKACCESS), {bad, dir.filePath(QStringLiteral("x.mdb"))});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains("bad.json: tables[0].columns[0]: unknown column type 'nope'"))
        << failed.err.toStdString();
    // The failed run must leave no x.mdb behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.mdb"))));
}

TEST(WriterDesign, DamageHelpersChangeExactlyWhatTheySay)
{
    DatabaseDesign design;
    const QByteArray file = buildDatabase(design);
    // Even the empty default design must yield at least seven 4096-byte pages, which the offsets
    // below need: the flips spare the first page and the overwrite hits the third.
    ASSERT_GE(file.size(), 7 * 4096);
    // truncatedCopy keeps exactly the first n bytes.
    EXPECT_EQ(truncatedCopy(file, 5000), file.left(5000));

    // As the next checks show, this flips up to 16 bits chosen from seed 42. The size stays the
    // same and the first 4096 bytes are left alone.
    const QByteArray flipped = bitFlippedCopy(file, 16, 42, 4096);
    EXPECT_EQ(flipped.size(), file.size());
    EXPECT_EQ(flipped.left(4096), file.left(4096));
    // Changed bits are counted by XOR and popcount over the whole file; anything from 1 to 16
    // passes, not exactly 16.
    int changedBits = 0;
    for (qsizetype i = 0; i < file.size(); ++i)
        changedBits += std::popcount(quint8(file[i] ^ flipped[i]));
    EXPECT_GT(changedBits, 0);
    EXPECT_LE(changedBits, 16);
    // The same arguments must give identical bytes, so the damage is reproducible.
    EXPECT_EQ(bitFlippedCopy(file, 16, 42, 4096), flipped) << "same seed, same damage";

    // Zeroes bytes 8192 to 12287 and keeps the two pages before them unchanged.
    const QByteArray zeroed = overwrittenCopy(file, 2 * 4096, 4096, '\0');
    EXPECT_EQ(zeroed.mid(2 * 4096, 4096), QByteArray(4096, '\0'));
    EXPECT_EQ(zeroed.left(2 * 4096), file.left(2 * 4096));

    // Both text and binary filler must have the requested length and must lack the Standard Jet DB
    // string that Jet files carry at offset 4.
    for (bool binary : {false, true}) {
        const QByteArray other = nonDatabaseFile(10000, binary);
        EXPECT_EQ(other.size(), 10000);
        EXPECT_NE(other.mid(4, 15), QByteArray("Standard Jet DB"));
    }
}

} // namespace
} // namespace quarrow::test
