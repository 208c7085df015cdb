// The reader over generated databases: every format, every column type,
// Unicode text, long values, the tables rowset and the cursor.

#include "fixtures.h"

#include "access/accesserror.h"

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

// Wraps UTF-8 as the optional text of one expected cell.
std::optional<QString> text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The expected cell for a NULL value.
const std::optional<QString> null = std::nullopt;

class EveryFormat : public ::testing::TestWithParam<AccessFormat>
{
};

TEST_P(EveryFormat, ReadsEveryColumnType)
{
    // Only these two formats get a BigInt column, added at the end of the table.
    const bool bigInt = GetParam() == AccessFormat::Ace16 || GetParam() == AccessFormat::Ace17;
    TableDesign table;
    table.name = QStringLiteral("All Types");
    table.columns = {column(QStringLiteral("Flag"), ColumnType::Boolean),
                     column(QStringLiteral("B"), ColumnType::Byte),
                     column(QStringLiteral("I"), ColumnType::Integer),
                     column(QStringLiteral("L"), ColumnType::Long),
                     column(QStringLiteral("C"), ColumnType::Currency),
                     column(QStringLiteral("S"), ColumnType::Single),
                     column(QStringLiteral("D"), ColumnType::Double),
                     column(QStringLiteral("T"), ColumnType::DateTime),
                     column(QStringLiteral("Bin"), ColumnType::Binary),
                     column(QStringLiteral("Txt"), ColumnType::Text),
                     column(QStringLiteral("M"), ColumnType::Memo),
                     column(QStringLiteral("O"), ColumnType::Ole),
                     column(QStringLiteral("G"), ColumnType::Guid),
                     column(QStringLiteral("N"), ColumnType::Decimal)};
    // Column 13 is the Decimal column N.
    table.columns[13].precision = 12;
    table.columns[13].scale = 3;
    // Currency 125000 is expected below as "12.5", and 0.1 + 0.2 as "0.3", so these values also
    // test the text rendering.
    Row full = {true, qint64(255), qint64(-32768), qint64(2147483647), CurrencyValue{125000}, 0.1, 0.1 + 0.2,
                accessDate(QDate(2020, 1, 15), 15, 4, 5), QByteArray("h\0i\0", 4), QStringLiteral("Hello"),
                QStringLiteral("memo"), QByteArray("ab"),
                QUuid(QStringLiteral("{2DC973A3-34EC-436E-8F58-10EE39882E82}")), DecimalValue{QStringLiteral("-1110.554")}};
    // Every cell is default-constructed, and all are expected back as null except the Boolean,
    // which reads as False.
    Row empty(table.columns.size());
    if (bigInt) {
        table.columns.push_back(column(QStringLiteral("Big"), ColumnType::BigInt));
        // This value is one below -2^53 and has no exact double, so reading it back intact shows
        // BigInt is not passed through a double.
        full.push_back(qint64(-9007199254740993LL));
        empty.emplace_back();
    }
    table.rows = {full, empty};
    // The fixture is built in memory and opened from bytes; the name is the one error descriptions
    // use.
    const auto database = Database::openBytes(buildFixture(oneTable(GetParam(), table)), QStringLiteral("types.mdb"));

    // Binary "h\0i\0" reads as "hi", and OLE "ab" reads as the single character 0x6261: their
    // bytes are shown as little-endian UTF-16 units.
    TextRow expectedFull = {text("True"), text("255"), text("-32768"), text("2147483647"), text("12.5"),
                            text("0.1"), text("0.3"), text("1/15/2020 3:04:05 PM"), text("hi"), text("Hello"),
                            text("memo"), QString(QChar(0x6261)), text("{2DC973A3-34EC-436E-8F58-10EE39882E82}"),
                            text("-1110.554")};
    TextRow expectedEmpty(table.columns.size(), null);
    expectedEmpty[0] = text("False");
    if (bigInt)
        expectedFull.push_back(text("-9007199254740993"));
    const auto rows = readRows(*database, QStringLiteral("All Types"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], expectedFull);
    EXPECT_EQ(rows[1], expectedEmpty);

    // The lowercased name checks that openTable ignores letter case.
    auto cursor = database->openTable(QStringLiteral("all types"));
    ASSERT_EQ(cursor->fieldCount(), int(table.columns.size()));
    for (int i = 0; i < cursor->fieldCount(); ++i)
        EXPECT_EQ(cursor->fieldName(i), table.columns[size_t(i)].name);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Values(AccessFormat::Jet4, AccessFormat::Ace12, AccessFormat::Ace14,
                                           AccessFormat::Ace16, AccessFormat::Ace17));

TEST(Reader, UnicodeTextInEveryStoredForm)
{
    // The samples include surrogate pairs, a one-letter text and an empty text.
    const QString samples[] = {
        QStringLiteral("plain latin text that compresses"),
        QString::fromUtf8("Борей — Cyrillic"),
        QString::fromUtf8("mixed: abc Жжж def ёё"),
        QString::fromUtf8("emoji \xF0\x9F\x98\x80 and \xF0\x9F\x91\x8D"),
        QString::fromUtf8("Ā begins with U+0100"),
        QStringLiteral("x"),
        QString(),
    };
    TableDesign table;
    table.name = QStringLiteral("Texts");
    table.columns = {column(QStringLiteral("Short"), ColumnType::Text), column(QStringLiteral("Long"), ColumnType::Memo)};
    // The Memo column gets three copies of each sample, so longer values go through the same
    // checks.
    for (const QString &sample : samples)
        table.rows.push_back({sample, sample.repeated(3)});
    const auto database = Database::openBytes(buildFixture(oneTable(AccessFormat::Ace14, table)), QStringLiteral("t.accdb"));
    const auto rows = readRows(*database, QStringLiteral("Texts"));
    ASSERT_EQ(rows.size(), std::size(samples));
    for (size_t i = 0; i < rows.size(); ++i) {
        // value_or("<null>") makes a null fail to match, so the empty sample must read back as
        // empty text, not as null.
        EXPECT_EQ(rows[i][0].value_or(QStringLiteral("<null>")), samples[i]);
        EXPECT_EQ(rows[i][1].value_or(QStringLiteral("<null>")), samples[i].repeated(3));
    }
}

TEST(Reader, LongValuesOfEveryKind)
{
    // 40 bytes stay in the row, 3,000 take one long-value row, 30,000 a chain.
    const int sizes[] = {20, 1500, 15000, 100000};
    TableDesign table;
    table.name = QStringLiteral("Long");
    table.columns = {column(QStringLiteral("M"), ColumnType::Memo), column(QStringLiteral("O"), ColumnType::Ole)};
    for (int size : sizes) {
        QString memo;
        for (int i = 0; i < size; ++i)
            memo += QChar(char16_t(i % 2 ? 0x0416 : 'a' + i % 26));
        QByteArray ole(size * 2, '\0');
        // The byte pattern wraps every 256 values.
        for (int i = 0; i < ole.size(); ++i)
            ole[i] = char(i * 7 + 1);
        table.rows.push_back({memo, ole});
    }
    const auto database = Database::openBytes(buildFixture(oneTable(AccessFormat::Jet4, table)), QStringLiteral("l.mdb"));
    const auto rows = readRows(*database, QStringLiteral("Long"));
    ASSERT_EQ(rows.size(), std::size(sizes));
    for (size_t r = 0; r < rows.size(); ++r) {
        const QString memo = std::get<QString>(table.rows[r][0]);
        const QByteArray ole = std::get<QByteArray>(table.rows[r][1]);
        EXPECT_EQ(rows[r][0].value_or(QString()), memo) << sizes[r];
        // The expected OLE text reads the bytes as UTF-16 units, as in ReadsEveryColumnType.
        const QString oleText(reinterpret_cast<const QChar *>(ole.constData()), ole.size() / 2);
        EXPECT_EQ(rows[r][1].value_or(QString()), oleText) << sizes[r];
    }
    // The raw bytes of each long value, as the VBA reader needs them.
    auto cursor = database->openTable(QStringLiteral("Long"));
    std::vector<uint8_t> bytes;
    for (size_t r = 0; !cursor->eof(); cursor->moveNext(), ++r) {
        // Column 1 is the OLE column O, whose raw bytes must equal the bytes stored.
        ASSERT_TRUE(cursor->bytes(1, bytes));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())),
                  std::get<QByteArray>(table.rows[r][1]));
    }
}

TEST(Reader, ManyRowsOverManyPages)
{
    TableDesign table;
    table.name = QStringLiteral("Big");
    table.columns = {column(QStringLiteral("N"), ColumnType::Long), column(QStringLiteral("Name"), ColumnType::Text)};
    // The rows come from the generator, which is called once per index from 0 to 4999.
    table.generatedRows = 5000;
    table.generator = [](qint64 index, Row &row) {
        row[0] = index;
        row[1] = QStringLiteral("row %1").arg(index);
    };
    const auto database = Database::openBytes(buildFixture(oneTable(AccessFormat::Ace12, table)), QStringLiteral("b.accdb"));
    const auto rows = readRows(*database, QStringLiteral("Big"));
    ASSERT_EQ(rows.size(), 5000u);
    // A step of 997 samples rows 0, 997, 1994, 2991, 3988 and 4985, spread over the table.
    for (size_t i = 0; i < rows.size(); i += 997) {
        EXPECT_EQ(rows[i][0], QString::number(i));
        EXPECT_EQ(rows[i][1], QStringLiteral("row %1").arg(i));
    }
}

TEST(Reader, DefinitionOverSeveralPages)
{
    TableDesign table;
    table.name = QStringLiteral("Wide");
    Row row;
    // 200 columns with long names make the table definition span several pages; the columns
    // alternate between 10-character Text and Long.
    for (int i = 0; i < 200; ++i) {
        table.columns.push_back(column(QStringLiteral("Column number %1 with a long name").arg(i), i % 2 ? ColumnType::Long : ColumnType::Text));
        table.columns.back().size = 10;
        row.push_back(i % 2 ? Value(qint64(i)) : Value(QString::number(i)));
    }
    table.rows = {row};
    const auto database = Database::openBytes(buildFixture(oneTable(AccessFormat::Jet4, table)), QStringLiteral("w.mdb"));
    auto cursor = database->openTable(QStringLiteral("Wide"));
    ASSERT_EQ(cursor->fieldCount(), 200);
    EXPECT_EQ(cursor->fieldName(199), QStringLiteral("Column number 199 with a long name"));
    // Text and Long cells both read back as the decimal digits of their index.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(cursor->text(i), QString::number(i));
}

TEST(Reader, TablesRowsetNamesEveryKindOfTable)
{
    DatabaseDesign design;
    design.format = AccessFormat::Ace12;
    auto table = [](const QString &name) {
        TableDesign t;
        t.name = name;
        t.columns = {column(QStringLiteral("A"), ColumnType::Text)};
        return t;
    };
    design.tables = {table(QStringLiteral("orders")), table(QStringLiteral("Customers")), table(QStringLiteral("Hidden"))};
    // A hidden table is still listed as a TABLE.
    design.tables[2].hidden = true;
    TableDesign access = table(QStringLiteral("MSysOwnThing"));
    access.accessSystem = true;
    design.tables.push_back(access);
    TableDesign jet = table(QStringLiteral("MSysJetThing"));
    // The flags set here must make the reader list this table as a SYSTEM TABLE, as asserted
    // below.
    jet.flags = 0x80000000u;
    design.tables.push_back(jet);
    // The first link has a source file; the second has only a connect string and is expected as
    // PASS-THROUGH.
    design.linkedTables = {LinkedTableDesign{QStringLiteral("Linked"), QStringLiteral("Other"), QStringLiteral("/x/other.mdb"), {}},
                         LinkedTableDesign{QStringLiteral("Remote"), QStringLiteral("dbo.T"), {}, QStringLiteral("ODBC;DSN=x")}};
    const auto database = Database::openBytes(buildFixture(design), QStringLiteral("kinds.accdb"));

    std::map<QString, QString> types;
    std::vector<QString> order;
    for (const TableEntry &entry : database->tables()) {
        types[entry.name] = entry.type;
        order.push_back(entry.type + QLatin1Char('|') + entry.name);
    }
    EXPECT_EQ(types[QStringLiteral("orders")], QStringLiteral("TABLE"));
    EXPECT_EQ(types[QStringLiteral("Hidden")], QStringLiteral("TABLE"));
    EXPECT_EQ(types[QStringLiteral("MSysOwnThing")], QStringLiteral("ACCESS TABLE"));
    EXPECT_EQ(types[QStringLiteral("MSysJetThing")], QStringLiteral("SYSTEM TABLE"));
    // MSysObjects is listed even though the design never declares it.
    EXPECT_EQ(types[QStringLiteral("MSysObjects")], QStringLiteral("SYSTEM TABLE"));
    EXPECT_EQ(types[QStringLiteral("Linked")], QStringLiteral("LINK"));
    EXPECT_EQ(types[QStringLiteral("Remote")], QStringLiteral("PASS-THROUGH"));
    // Ordered by type, then by name whatever its case.
    auto at = [&](const char *entry) {
        return std::find(order.begin(), order.end(), QString::fromUtf8(entry)) - order.begin();
    };
    // Customers < Hidden < orders holds only when names are compared without regard to case.
    EXPECT_LT(at("TABLE|Customers"), at("TABLE|Hidden"));
    EXPECT_LT(at("TABLE|Hidden"), at("TABLE|orders"));
    EXPECT_LT(at("SYSTEM TABLE|MSysObjects"), at("TABLE|Customers"));
    EXPECT_LT(at("LINK|Linked"), at("PASS-THROUGH|Remote"));

    try {
        // A linked table has no local rows, so opening it must throw Unsupported.
        database->openTable(QStringLiteral("Linked"));
        ADD_FAILURE() << "a linked table gave rows";
    } catch (const AccessError &error) {
        EXPECT_EQ(error.kind(), AccessError::Kind::Unsupported);
    }
}

TEST(Reader, SelectTextIsParsedAsTheProviderDoes)
{
    TableDesign table;
    // A bracket inside the name tests how bracketed names end in SELECT text.
    table.name = QStringLiteral("A]B");
    table.columns = {column(QStringLiteral("A"), ColumnType::Text)};
    table.rows = {{QStringLiteral("x")}};
    DatabaseDesign design = oneTable(AccessFormat::Jet4, table);
    TableDesign plain = table;
    plain.name = QStringLiteral("My Table");
    design.tables.push_back(plain);
    const auto database = Database::openBytes(buildFixture(design), QStringLiteral("sql.mdb"));

    EXPECT_EQ(readRows(*database, QStringLiteral("My Table")).size(), 1u);
    // Surrounding blanks, mixed-case keywords and a lowercased table name must all be accepted.
    EXPECT_EQ(database->openRecordset(QStringLiteral("  select * FROM [my table]  "))->fieldCount(), 1);
    // "[A]B]" closes at its first ']', leaving "B]"; an unclosed bracket and a column list other
    // than * are syntax errors; an unknown table gives NoSuchTable.
    const std::pair<const char *, AccessError::Kind> failures[] = {
        {"Select * from [A]B]", AccessError::Kind::Syntax},
        {"Select * from [My Table", AccessError::Kind::Syntax},
        {"Select A from [My Table]", AccessError::Kind::Syntax},
        {"Select * from [Nothing]", AccessError::Kind::NoSuchTable},
    };
    for (const auto &[sql, kind] : failures) {
        try {
            database->openRecordset(QString::fromUtf8(sql));
            ADD_FAILURE() << sql << " opened";
        } catch (const AccessError &error) {
            EXPECT_EQ(error.kind(), kind) << sql;
            // Each error description must name the database file.
            EXPECT_TRUE(error.description().contains(QStringLiteral("sql.mdb"))) << error.description().toStdString();
        }
    }
}

TEST(Reader, CursorEndsAndRefusesToMovePastTheEnd)
{
    TableDesign table;
    table.name = QStringLiteral("Empty");
    table.columns = {column(QStringLiteral("A"), ColumnType::Long)};
    const auto database = Database::openBytes(buildFixture(oneTable(AccessFormat::Jet4, table)), QStringLiteral("e.mdb"));
    auto cursor = database->openTable(QStringLiteral("Empty"));
    // A table with no rows starts at its end.
    EXPECT_TRUE(cursor->eof());
    EXPECT_EQ(cursor->fieldCount(), 1);
    // Moving past the end, or reading a cell where there is no row, must throw rather than return
    // a value.
    EXPECT_THROW(cursor->moveNext(), RuntimeError);
    EXPECT_THROW(cursor->isNull(0), RuntimeError);
}

} // namespace
} // namespace quarrow::test
