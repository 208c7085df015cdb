// Jet 3 (Access 97) files: 2 KB pages, single-byte text, one-byte row
// offsets with jump tables, 2 KB long-value chunks; read back by both readers.

#include "accesswriter.h"
#include "oracles.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

// Writes Jet 3 databases through writeFixture and buildDatabase, reads them back with the
// mdb-reader dump and mdbtools, and compares each checked cell with what was written. filler
// builds deterministic text, rotating through an alphabet whose accented letters all fit code page
// 1252. This lets a row generator be rerun to rebuild expected values instead of storing them. The
// long-row test uses that: table.generator fills rows when the file is written and is called again
// with a fresh Row to check them. The other tests cover a password and encoding key, a saved
// query, and the designs Jet 3 must refuse.
QString filler(qsizetype length, qint64 seed)
{
    static const QString alphabet = QString::fromUtf8("abcdefghij ÄÖÜ äöü ß éèê 0123456789 ");
    QString out;
    for (qsizetype i = 0; i < length; ++i)
        out += alphabet[(i * 7 + seed * 13 + i / 11) % alphabet.size()];
    return out;
}

// Rows from a few bytes up to 1,900 bytes (up to seven jump bytes), NULLs
// between long values, memos inline, in one row and chained; enough rows for
// a reference usage map.
TEST(WriterJet3, RowsOfEveryLengthAndLongValuesReadBack)
{
    TableDesign table;
    table.name = QString::fromUtf8("Lange Zeilen");
    table.columns = {column(QStringLiteral("N"), ColumnType::Long)};
    for (int i = 0; i < 8; ++i)
        table.columns.push_back(column(QStringLiteral("T%1").arg(i), ColumnType::Text));
    table.columns.push_back(column(QStringLiteral("Memo"), ColumnType::Memo));
    table.columns.push_back(column(QStringLiteral("Blob"), ColumnType::Ole));
    table.generatedRows = 2500;
    // The generator must depend on i alone, since the check loop calls it again to rebuild each
    // expected row. Column 0 is i. The first i % 9 text columns get 10 to 229 characters unless (i
    // + c) % 5 == 0, which leaves NULL gaps. For i = 10 only T0 is due, and (10 + 0) % 5 == 0
    // leaves it NULL.
    table.generator = [](qint64 i, Row &row) {
        row[0] = i;
        const int filled = int(i % 9); // 0..8 text columns of up to 230 characters
        for (int c = 0; c < filled; ++c)
            if ((i + c) % 5 != 0)
                row[size_t(1 + c)] = filler(10 + (i * 31 + c * 17) % 220, i + c);
        // Memo length follows i % 4: none, 40, 1500, or 2000 plus up to 8999 characters. This
        // ranges from short values to ones spanning several 2 KB chunks.
        const int memoKind = int(i % 4);
        if (memoKind > 0)
            row[9] = filler(memoKind == 1 ? 40 : memoKind == 2 ? 1500 : 2000 + (i * 97) % 9000, i);
        // Every seventh row gets an OLE value of i % 5000 bytes, each equal to char(i). With 2500
        // rows that is 0 to 2499 bytes, and row 0 gets an empty array rather than NULL.
        if (i % 7 == 0)
            row[10] = QByteArray(int(i % 5000), char(i));
    };
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("jet3.mdb"), oneTable(AccessFormat::Jet3, table));
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must be whole 2 KB pages, more than 1100 of them.
    EXPECT_EQ(file.size() % 2048, 0);
    EXPECT_GT(file.size() / 2048, 1100) << "enough pages for a reference usage map";

    const QJsonArray rows = readerRows(readWithMdbReader(path), table.name);
    const std::vector<QStringList> exported = exportTable(path, table.name);
    ASSERT_EQ(rows.size(), table.generatedRows);
    ASSERT_EQ(qint64(exported.size()), table.generatedRows);
    // Expected cells start as monostate, so any cell the generator leaves alone must come back
    // NULL; column 0 is not compared.
    for (qint64 i = 0; i < table.generatedRows; ++i) {
        Row expected(table.columns.size());
        table.generator(i, expected);
        const QJsonArray row = rows[i].toArray();
        // Columns 1 to 9 are the eight text columns and the memo. A missing value is JSON null in
        // mdb-reader and the kNull text in mdb-export.
        for (size_t c = 1; c <= 9; ++c) {
            const QString *text = std::get_if<QString>(&expected[c]);
            ASSERT_EQ(row[qsizetype(c)], text ? QJsonValue(*text) : QJsonValue())
                << "row " << i << " column " << c;
            ASSERT_EQ(exported[size_t(i)][qsizetype(c)], text ? *text : kNull)
                << "row " << i << " column " << c << " (mdbtools)";
        }
        const QByteArray *blob = std::get_if<QByteArray>(&expected[10]);
        const QString hex = blob ? QString::fromLatin1(blob->toHex()) : QString();
        // mdb-reader gives OLE as a lowercase hex object and mdb-export as uppercase hex, so one
        // hex string serves both checks.
        ASSERT_EQ(row[10].toObject().value(QStringLiteral("hex")).toString(), hex) << "row " << i;
        ASSERT_EQ(exported[size_t(i)][10], blob ? hex.toUpper() : kNull)
            << "row " << i << " (mdbtools)";
    }
}

TEST(WriterJet3, CatalogQueriesPasswordAndEncoding)
{
    // A password and a fixed encoding key are set. mdbtools must still export the table and print
    // the query. mdb-reader is given the password, must report it back, and with --system also
    // dumps the MSys tables.
    DatabaseDesign design;
    design.format = AccessFormat::Jet3;
    design.password = QStringLiteral("geheim");
    design.encodingKey = 0x1234ABCD;
    TableDesign t;
    t.name = QStringLiteral("Kunden");
    t.columns = {column(QStringLiteral("Name"), ColumnType::Text, 50)};
    // The ö checks that single-byte code page text survives both readers.
    t.rows = {{QString::fromUtf8("Jöhn")}};
    design.tables = {t};
    QueryDesign q;
    q.name = QStringLiteral("Alle Kunden");
    q.tables = {{QStringLiteral("Kunden"), {}, {}}};
    q.columns = {{QStringLiteral("Kunden.Name"), {}, {}, 0}};
    q.where = QStringLiteral("Name Like \"J*\"");
    design.queries = {q};
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("jet3-protected.mdb"), design);
    ASSERT_FALSE(path.isEmpty());

    EXPECT_EQ(runTool(QStringLiteral("mdb-ver"), {path}).out.trimmed(), "JET3");
    const std::vector<QStringList> rows = exportTable(path, t.name);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], QString::fromUtf8("Jöhn"));
    const QByteArray sql = runTool(QStringLiteral("mdb-queries"), {path, q.name}).out;
    EXPECT_TRUE(sql.contains("Kunden.Name")) << sql.toStdString();
    const QJsonObject dump = readWithMdbReader(
        path, {QStringLiteral("--password"), design.password, QStringLiteral("--system")});
    ASSERT_FALSE(dump.contains(QStringLiteral("error")))
        << dump.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(dump.value(QStringLiteral("password")).toString(), design.password);
    EXPECT_EQ(readerRows(dump, t.name)[0].toArray()[0].toString(), QString::fromUtf8("Jöhn"));
    // Jet 3's MSysQueries has no LvExtra column.
    const QJsonArray columns = dump.value(QStringLiteral("tables"))
                                   .toObject()
                                   .value(QStringLiteral("MSysQueries"))
                                   .toObject()
                                   .value(QStringLiteral("columns"))
                                   .toArray();
    // The count is exact, so any extra column in the Jet 3 MSysQueries layout fails here.
    EXPECT_EQ(columns.size(), 7);
}

TEST(WriterJet3, RefusesWhatJet3CannotHold)
{
    // Decimal and BigInt columns are refused by type alone; these tables have no rows.
    const std::pair<ColumnType, const char *> cases[] = {
        {ColumnType::Decimal, "no Decimal"}, {ColumnType::BigInt, "no Decimal or BigInt"}};
    for (const auto &[type, message] : cases) {
        DatabaseDesign design;
        design.format = AccessFormat::Jet3;
        TableDesign t;
        t.name = QStringLiteral("T");
        t.columns = {column(QStringLiteral("C"), type)};
        design.tables = {t};
        QString error;
        EXPECT_TRUE(buildDatabase(design, &error).isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(message))) << error.toStdString();
    }
    DatabaseDesign text;
    text.format = AccessFormat::Jet3;
    TableDesign t;
    t.name = QStringLiteral("T");
    t.columns = {column(QStringLiteral("C"), ColumnType::Text)};
    // Cyrillic letters have no code page 1252 form, so this row is refused.
    t.rows = {{QString::fromUtf8("Привет")}};
    text.tables = {t};
    QString error;
    EXPECT_TRUE(buildDatabase(text, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("code page 1252"))) << error.toStdString();
    DatabaseDesign code;
    code.format = AccessFormat::Jet3;
    // A design holding only a class module and no tables is still refused.
    code.modules = {{ModuleDesign::Kind::Class, QStringLiteral("c"), QStringLiteral("' x")}};
    // error still holds the text case's message here; the check only needs class modules to
    // appear.
    EXPECT_TRUE(buildDatabase(code, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("class modules"))) << error.toStdString();
}

} // namespace
} // namespace quarrow::test
