// Jet 3 and Jet 4 database passwords over generated files: the passwords
// given are tried in order, the first equal to the stored one (case counting)
// opens the file, and no description ever holds one of them.

#include "access/accesserror.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace quarrow {
namespace {

using test::buildFixture;
using test::readRows;
using test::TextRow;

struct PasswordFormat
{
    const char *name;
    AccessFormat format;
    quint32 encodingKey;
    QString password; // as the writer stores it
};

// Each format with a password of characters outside ASCII: Jet 3 stores it
// in its code page (Windows-1252 here), Jet 4 as UCS-2.
std::vector<PasswordFormat> formats()
{
    return {
        {"Jet3", AccessFormat::Jet3, 0, QStringLiteral("Schl\u00fcssel97")},
        {"Jet3Encoded", AccessFormat::Jet3, 0xA7E0C0FE, QStringLiteral("Schl\u00fcssel97")},
        {"Jet4", AccessFormat::Jet4, 0, QStringLiteral("\u043a\u043b\u044e\u0447-2000")},
        {"Jet4Encoded", AccessFormat::Jet4, 0xA7B773E0, QStringLiteral("\u043a\u043b\u044e\u0447-2000")},
        {"Jet4TwentyCharacters", AccessFormat::Jet4, 0, QStringLiteral("abcdefghij0123456789")},
    };
}

void PrintTo(const PasswordFormat &format, std::ostream *out)
{
    *out << format.name;
}

class DatabasePassword : public ::testing::TestWithParam<PasswordFormat>
{
protected:
    QByteArray protectedFile() const
    {
        TableDesign table{QStringLiteral("T"), {column(QStringLiteral("A"), ColumnType::Text)}};
        for (int i = 0; i < 200; ++i)
            table.rows.push_back({QStringLiteral("row %1").arg(i)});
        DatabaseDesign design = oneTable(GetParam().format, table);
        design.encodingKey = GetParam().encodingKey;
        design.password = GetParam().password;
        return buildFixture(design);
    }

    // Opens the file with `passwords`: its rows, or the failure.
    std::variant<std::vector<TextRow>, AccessError> open(const QStringList &passwords) const
    {
        OpenOptions options;
        for (const QString &password : passwords)
            options.passwords.emplace_back(password);
        try {
            const auto database = Database::openBytes(protectedFile(), QStringLiteral("/data/locked.mdb"), options);
            return readRows(*database, QStringLiteral("T"));
        } catch (const AccessError &error) {
            return error;
        }
    }
};

TEST_P(DatabasePassword, TheRightPasswordOpensTheFileWhereverItStandsInTheList)
{
    const QString right = GetParam().password;
    for (const QStringList &passwords : {QStringList{right}, QStringList{QStringLiteral("wrong"), QString(), right}}) {
        const auto result = open(passwords);
        ASSERT_TRUE(std::holds_alternative<std::vector<TextRow>>(result))
            << std::get<AccessError>(result).description().toStdString();
        const auto &rows = std::get<std::vector<TextRow>>(result);
        ASSERT_EQ(rows.size(), 200u);
        EXPECT_EQ(rows[199][0], QStringLiteral("row 199"));
    }
}

TEST_P(DatabasePassword, OtherPasswordsAreRefusedWithoutShowingThem)
{
    const QString right = GetParam().password;
    struct Case
    {
        QStringList passwords;
        QString says;
    };
    const std::vector<Case> cases = {
        {{}, QStringLiteral("Not a valid password: \"/data/locked.mdb\" is protected by a database password.")},
        {{QStringLiteral("wrong")}, QStringLiteral("Not a valid password: \"/data/locked.mdb\" did not accept the password given.")},
        {{right.toUpper()}, QStringLiteral("Not a valid password: \"/data/locked.mdb\" did not accept the password given.")},
        {{right.left(right.size() - 1), right + QLatin1Char('x'), QString()},
         QStringLiteral("Not a valid password: \"/data/locked.mdb\" did not accept any of the 3 passwords given.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.passwords.join(QLatin1Char('|')).toStdString());
        const auto result = open(c.passwords);
        ASSERT_TRUE(std::holds_alternative<AccessError>(result));
        const AccessError &error = std::get<AccessError>(result);
        EXPECT_EQ(error.kind(), AccessError::Kind::Password);
        EXPECT_EQ(error.description(), c.says);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DatabasePassword, ::testing::ValuesIn(formats()),
                         [](const ::testing::TestParamInfo<PasswordFormat> &info) { return std::string(info.param.name); });

// A file without a password ignores the passwords given.
TEST(DatabasePasswordNone, AnUnprotectedFileIgnoresPasswords)
{
    TableDesign table{QStringLiteral("T"), {column(QStringLiteral("A"), ColumnType::Text)}};
    table.rows = {{QStringLiteral("open")}};
    OpenOptions options;
    options.passwords.emplace_back(QStringLiteral("anything"));
    for (AccessFormat format : {AccessFormat::Jet3, AccessFormat::Jet4, AccessFormat::Ace14}) {
        const auto database = Database::openBytes(buildFixture(oneTable(format, table)), QStringLiteral("open.mdb"), options);
        EXPECT_EQ(readRows(*database, QStringLiteral("T")), (std::vector<TextRow>{{QStringLiteral("open")}}));
    }
}

} // namespace
} // namespace quarrow
