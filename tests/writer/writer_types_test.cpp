// Every column type, written in every format, read back by mdb-reader and
// mdbtools: each value must come back exactly as written.

#include "oracles.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

namespace quarrow::test {
namespace {

// Builds one table per format, with a column for each type case and two rows: the case values and
// an all-NULL row. It then reads that table back with mdb-reader and mdb-export. typeCases gives,
// per case, the value to write, the JSON mdb-reader must return, and the text mdb-export must
// print, or nullopt where mdbtools output is not checked. The bigIntOnly and notJet3 flags drop
// cases before the table is built, so the column list differs between formats. WriterTypes is
// parameterized over FormatCase, which also supplies the file name, the expected mdb-ver string
// and the instantiation name.
struct TypeCase
{
    const char *name;
    ColumnDesign column;
    Value value;
    QJsonValue reader; // what mdb-reader must return
    std::optional<QString>
        tools; // what mdb-export must print; nullopt where mdbtools is known wrong
    bool bigIntOnly = false;
    bool notJet3 = false; // Jet 3 has no Decimal and no BigInt
};

ColumnDesign col(ColumnType type, int size = 255)
{
    // Size defaults to 255; the column name is set later from the case name.
    ColumnDesign c;
    c.type = type;
    c.size = size;
    return c;
}

ColumnDesign decimal(int precision, int scale)
{
    // The expected text is padded to the scale, so -1110.554 at scale 4 reads back as -1110.5540
    // and 0 at scale 2 as 0.00.
    ColumnDesign c = col(ColumnType::Decimal);
    c.precision = precision;
    c.scale = scale;
    return c;
}

QJsonValue date(const char *iso)
{
    // date and hex build the object shapes the expected mdb-reader values use for dates and bytes;
    // s converts UTF-8 literals.
    return QJsonObject{{QStringLiteral("date"), QLatin1String(iso)}};
}
QJsonValue hex(const char *h)
{
    return QJsonObject{{QStringLiteral("hex"), QLatin1String(h)}};
}
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

std::vector<TypeCase> typeCases()
{
    const QUuid guid(QStringLiteral("{2DC973A3-34EC-436E-8F58-10EE39882E82}"));
    // mdbtools prints a GUID as text without the fourth dash, which -b hex
    // then shows as hex.
    const QString guidHex =
        QString::fromLatin1(QByteArray("{2DC973A3-34EC-436E-8F5810EE39882E82}").toHex().toUpper());
    // Currency counts ten-thousandths: 123456 reads as 12.3456 and the largest qint64 as
    // 922337203685477.5807. The Single values 1.5 and -0.25 are exact in a float, so they compare
    // equal as doubles. BigInt 9007199254740993 is 2^53 + 1, which a double cannot hold exactly,
    // so mdb-reader must return it as text in a bigint object. Text full fills its 255-character
    // size exactly.
    return {
        {"Boolean yes", col(ColumnType::Boolean), true, true, s("1")},
        {"Boolean no", col(ColumnType::Boolean), false, false, s("0")},
        {"Byte 0", col(ColumnType::Byte), qint64(0), 0, s("0")},
        {"Byte 255", col(ColumnType::Byte), qint64(255), 255, s("255")},
        {"Integer min", col(ColumnType::Integer), qint64(-32768), -32768, s("-32768")},
        {"Integer max", col(ColumnType::Integer), qint64(32767), 32767, s("32767")},
        {"Long min", col(ColumnType::Long), qint64(-2147483648LL), -2147483648.0, s("-2147483648")},
        {"Long max", col(ColumnType::Long), qint64(2147483647), 2147483647, s("2147483647")},
        {"Currency cents", col(ColumnType::Currency), CurrencyValue{123456}, s("12.3456"),
         s("12.3456")},
        {"Currency negative", col(ColumnType::Currency), CurrencyValue{-50000}, s("-5.0000"),
         s("-5.0000")},
        {"Currency large", col(ColumnType::Currency), CurrencyValue{9223372036854775807LL},
         s("922337203685477.5807"), s("922337203685477.5807")},
        {"Single", col(ColumnType::Single), 1.5, 1.5, s("1.5")},
        {"Single negative", col(ColumnType::Single), -0.25, -0.25, s("-0.25")},
        {"Double", col(ColumnType::Double), 0.1, 0.1, s("0.1")},
        {"Double huge", col(ColumnType::Double), -1e300, -1e300, s("-1e+300")},
        {"Date and time", col(ColumnType::DateTime), accessDate(QDate(2024, 1, 2), 3, 4, 5),
         date("2024-01-02T03:04:05.000Z"), s("2024-01-02 03:04:05")},
        {"Date epoch", col(ColumnType::DateTime), DateTimeValue{0},
         date("1899-12-30T00:00:00.000Z"), s("1899-12-30 00:00:00")},
        // mdbtools prints every date before 1899-12-30 as 1900-01-00.
        {"Date before 1899", col(ColumnType::DateTime), accessDate(QDate(1850, 6, 15)),
         date("1850-06-15T00:00:00.000Z"), std::nullopt},
        {"Binary", col(ColumnType::Binary, 16), QByteArray::fromHex("41ff10"), hex("41ff10"),
         s("41FF10")},
        // mdbtools cuts bound binary values at the first NUL byte (prints NULL here).
        {"Binary leading NUL", col(ColumnType::Binary, 16), QByteArray::fromHex("00ff10"),
         hex("00ff10"), std::nullopt},
        {"Text", col(ColumnType::Text, 50), s("John Smith"), s("John Smith"), s("John Smith")},
        {"Text accents", col(ColumnType::Text, 50), s("Ünïcödé façade"), s("Ünïcödé façade"),
         s("Ünïcödé façade")},
        {"Text full", col(ColumnType::Text, 255), QString(255, QLatin1Char('x')),
         QString(255, QLatin1Char('x')), QString(255, QLatin1Char('x'))},
        {"Memo", col(ColumnType::Memo), s("memo text"), s("memo text"), s("memo text")},
        {"OLE", col(ColumnType::Ole), QByteArray::fromHex("0102fffe"), hex("0102fffe"),
         s("0102FFFE")},
        {"GUID", col(ColumnType::Guid), guid, s("2dc973a3-34ec-436e-8f58-10ee39882e82"), guidHex},
        {"Decimal", decimal(18, 4), DecimalValue{s("-1110.554")}, s("-1110.5540"), s("-1110.5540"),
         false, true},
        {"Decimal zero", decimal(10, 2), DecimalValue{s("0")}, s("0.00"), s("0.00"), false, true},
        {"Decimal wide", decimal(28, 0), DecimalValue{s("1234567890123456789012345678")},
         s("1234567890123456789012345678"), s("1234567890123456789012345678"), false, true},
        // mdbtools 1.0.0 cannot print BigInt ("unsupported data type 19").
        {"BigInt", col(ColumnType::BigInt), qint64(9007199254740993LL),
         QJsonObject{{QStringLiteral("bigint"), s("9007199254740993")}}, std::nullopt, true, true},
    };
}

struct FormatCase
{
    AccessFormat format;
    const char *file;
    const char *version; // as mdb-ver prints it
};

class WriterTypes : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(WriterTypes, EveryTypeReadsBackExactlyInBothReaders)
{
    const FormatCase param = GetParam();
    // Only ACE 16 and ACE 17 keep the BigInt case; Jet 3 also drops every Decimal case.
    const bool bigInt = param.format == AccessFormat::Ace16 || param.format == AccessFormat::Ace17;
    std::vector<TypeCase> cases;
    for (const TypeCase &c : typeCases())
        if ((!c.bigIntOnly || bigInt) && !(c.notJet3 && param.format == AccessFormat::Jet3))
            cases.push_back(c);

    DatabaseDesign design;
    design.format = param.format;
    TableDesign table;
    table.name = QStringLiteral("Every Type");
    Row values;
    // Columns follow case order, so index i addresses the same case in both readers' rows.
    for (const TypeCase &c : cases) {
        ColumnDesign column = c.column;
        column.name = QLatin1String(c.name);
        table.columns.push_back(column);
        values.push_back(c.value);
    }
    // Row(cases.size()) is all monostate cells, which makes the second row entirely NULL.
    table.rows = {values, Row(cases.size())};
    design.tables.push_back(table);
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QLatin1String(param.file), design);
    ASSERT_FALSE(path.isEmpty());

    EXPECT_EQ(runTool(QStringLiteral("mdb-ver"), {path}).out.trimmed(), QByteArray(param.version));

    const QJsonObject dump = readWithMdbReader(path);
    ASSERT_FALSE(dump.contains(QStringLiteral("error")))
        << dump.value(QStringLiteral("error")).toString().toStdString();
    const QJsonArray rows = readerRows(dump, table.name);
    ASSERT_EQ(rows.size(), 2);
    const std::vector<QStringList> exported = exportTable(path, table.name);
    ASSERT_EQ(exported.size(), 2u);
    ASSERT_EQ(exported[0].size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const TypeCase &c = cases[i];
        const bool isBool = c.column.type == ColumnType::Boolean;
        EXPECT_EQ(rows[0].toArray()[qsizetype(i)], c.reader) << c.name << " (mdb-reader)";
        // NULL comes back as NULL, except Yes/No, which has no NULL.
        EXPECT_EQ(rows[1].toArray()[qsizetype(i)],
                  isBool ? QJsonValue(false) : QJsonValue(QJsonValue::Null))
            << c.name << " NULL (mdb-reader)";
        if (c.tools) {
            EXPECT_EQ(exported[0][qsizetype(i)], *c.tools) << c.name << " (mdbtools)";
        }
        // mdbtools cannot print BigInt, so that column's NULL cell is skipped as well.
        if (c.column.type != ColumnType::BigInt) {
            EXPECT_EQ(exported[1][qsizetype(i)], isBool ? QStringLiteral("0") : kNull)
                << c.name << " NULL (mdbtools)";
        }
    }
}

// The last argument names each instantiation after its mdb-ver string, e.g.
// Formats/WriterTypes.EveryTypeReadsBackExactlyInBothReaders/ACE14.
INSTANTIATE_TEST_SUITE_P(
    Formats, WriterTypes,
    ::testing::Values(FormatCase{AccessFormat::Jet3, "types3.mdb", "JET3"},
                      FormatCase{AccessFormat::Jet4, "types.mdb", "JET4"},
                      FormatCase{AccessFormat::Ace12, "types12.accdb", "ACE12"},
                      FormatCase{AccessFormat::Ace14, "types14.accdb", "ACE14"},
                      FormatCase{AccessFormat::Ace16, "types16.accdb", "ACE16"},
                      FormatCase{AccessFormat::Ace17, "types17.accdb", "ACE17"}),
    [](const auto &info) { return std::string(info.param.version); });

} // namespace
} // namespace quarrow::test
