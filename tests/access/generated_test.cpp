// Generated files for what the writer can place exactly: Jet 3 files in a
// code page of their own, deleted, moved and stale rows, attachments.

#include "fixtures.h"

#include "access/accesserror.h"

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

TEST(Generated, Jet3FileInItsCodePage)
{
    TableDesign table;
    table.name = QString::fromUtf8("Клиенты");
    table.columns = {column(QStringLiteral("Flag"), ColumnType::Boolean), column(QStringLiteral("N"), ColumnType::Long),
                     column(QStringLiteral("C"), ColumnType::Currency), column(QStringLiteral("D"), ColumnType::Double),
                     column(QStringLiteral("T"), ColumnType::DateTime), column(QString::fromUtf8("Имя"), ColumnType::Text),
                     column(QStringLiteral("Long"), ColumnType::Text), column(QStringLiteral("M"), ColumnType::Memo),
                     column(QStringLiteral("O"), ColumnType::Ole)};
    const QString name = QString::fromUtf8("Борей");
    // The second row is longer than 256 bytes: its offsets need the jump table.
    table.rows = {{true, qint64(1), CurrencyValue{25000}, 2.5, accessDate(QDate(1997, 3, 4), 10, 0, 0), name,
                   QStringLiteral("short"), QString::fromUtf8("Записка ").repeated(300), QByteArray("x\0y\0", 4)},
                  {false, qint64(-2), CurrencyValue{-1}, 1e20, accessDate(QDate(1898, 1, 1)), QString::fromUtf8("Ёж"),
                   QStringLiteral("L").repeated(250), std::monostate(), std::monostate()}};
    DatabaseDesign design = oneTable(AccessFormat::Jet3, table);
    design.codePage = 1251;
    const auto database = Database::openBytes(buildFixture(design), QStringLiteral("97.mdb"));
    EXPECT_TRUE(database->isJet3());
    const auto rows = readRows(*database, table.name);
    ASSERT_EQ(rows.size(), 2u);
    const TextRow first = {QStringLiteral("True"), QStringLiteral("1"), QStringLiteral("2.5"), QStringLiteral("2.5"),
                           QStringLiteral("3/4/1997 10:00:00 AM"), name, QStringLiteral("short"),
                           QString::fromUtf8("Записка ").repeated(300), QStringLiteral("xy")};
    const TextRow second = {QStringLiteral("False"), QStringLiteral("-2"), QStringLiteral("-0.0001"), QStringLiteral("1E+20"),
                            QStringLiteral("1/1/1898"), QString::fromUtf8("Ёж"), QStringLiteral("L").repeated(250),
                            std::nullopt, std::nullopt};
    EXPECT_EQ(rows[0], first);
    EXPECT_EQ(rows[1], second);
    auto cursor = database->openTable(table.name);
    EXPECT_EQ(cursor->fieldName(5), QString::fromUtf8("Имя"));

    // Read in the wrong code page, the same bytes give other letters.
    OpenOptions western;
    western.jet3CodePage = 1252;
    const auto misread = Database::openBytes(buildFixture(design), QStringLiteral("97.mdb"), western);
    bool found = false;
    for (const TableEntry &entry : misread->tables())
        found = found || entry.name == table.name;
    EXPECT_FALSE(found);
}

TEST(Generated, Jet3PasswordAndEncoding)
{
    TableDesign table{QStringLiteral("T"), {column(QStringLiteral("A"), ColumnType::Text)}};
    table.rows = {{QStringLiteral("encoded")}};
    DatabaseDesign design = oneTable(AccessFormat::Jet3, table);
    design.encodingKey = 0xA7E0C0FE;
    const auto database = Database::openBytes(buildFixture(design), QStringLiteral("enc97.mdb"));
    EXPECT_EQ(readRows(*database, QStringLiteral("T")), (std::vector<TextRow>{{QStringLiteral("encoded")}}));

    design.encodingKey = 0;
    design.password = QStringLiteral("s3cr3t97");
    try {
        Database::openBytes(buildFixture(design), QStringLiteral("pw97.mdb"));
        ADD_FAILURE() << "a password-protected Jet 3 file opened";
    } catch (const AccessError &error) {
        EXPECT_EQ(error.kind(), AccessError::Kind::Password);
        EXPECT_FALSE(error.description().contains(QStringLiteral("s3cr3t97")));
    }
}

class RowStates : public ::testing::TestWithParam<AccessFormat>
{
};

TEST_P(RowStates, OnlyLiveRowsAreRead)
{
    TableDesign table{QStringLiteral("Rows"), {column(QStringLiteral("N"), ColumnType::Long), column(QStringLiteral("S"), ColumnType::Text)}};
    for (int i = 0; i < 40; ++i)
        table.rows.push_back({qint64(i), QStringLiteral("row %1").arg(i)});
    table.deletedRows = {0, 7, 39};
    table.overflowRows = {3, 20, 38};
    table.staleRows = {{qint64(100), QStringLiteral("stale")}};
    const auto database = Database::openBytes(buildFixture(oneTable(GetParam(), table)), QStringLiteral("rows.mdb"));
    std::set<QString> read;
    for (const TextRow &row : readRows(*database, QStringLiteral("Rows"))) {
        EXPECT_EQ(row[1], QStringLiteral("row ") + row[0].value_or(QString()));
        read.insert(row[0].value_or(QString()));
    }
    std::set<QString> expected;
    for (int i = 0; i < 40; ++i)
        if (i != 0 && i != 7 && i != 39)
            expected.insert(QString::number(i));
    EXPECT_EQ(read, expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, RowStates, ::testing::Values(AccessFormat::Jet3, AccessFormat::Jet4, AccessFormat::Ace14));

TEST(Generated, AttachmentsShowTheirFileNames)
{
    TableDesign table{QStringLiteral("Docs"), {column(QStringLiteral("Id"), ColumnType::Long), column(QStringLiteral("Files"), ColumnType::Attachment)}};
    table.rows = {{qint64(1), AttachmentList{{QStringLiteral("a.txt"), QStringLiteral("txt"), QByteArray("hello"), true},
                                            {QString::fromUtf8("отчёт.pdf"), QStringLiteral("pdf"), QByteArray(300, 'p'), false}}},
                  {qint64(2), std::monostate()},
                  {qint64(3), AttachmentList{{QStringLiteral("b.png"), QStringLiteral("png"), QByteArray(10, 'b'), false}}}};
    const auto database = Database::openBytes(buildFixture(oneTable(AccessFormat::Ace14, table)), QStringLiteral("att.accdb"));
    const auto rows = readRows(*database, QStringLiteral("Docs"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], QString::fromUtf8("a.txt, отчёт.pdf"));
    EXPECT_TRUE(rows[1][1].value_or(QString()).isEmpty());
    EXPECT_EQ(rows[2][1], QStringLiteral("b.png"));
}

} // namespace
} // namespace quarrow::test
