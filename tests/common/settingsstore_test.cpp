/*
 * Tests SettingsStore and the text conversions. GetSetting hands back text and turns a missing
 * value's default into its text form. SaveSetting writes into an INI file whose values survive
 * reopening. textToInteger and textToBoolean parse stored text and throw RuntimeError on text they
 * cannot take.
 */
#include "failure.h"
#include "settingsstore.h"
#include "tempsettings.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

TEST(SettingsStore, MissingValueGivesDefaultAsTextAndEmptyTextIsAValue)
{
    test::TempSettings t;
    // An int default of 1 comes back as "1", and a bool false comes back as "False".
    EXPECT_EQ(t.store().GetSetting(QStringLiteral("Option2"), 1), QStringLiteral("1"));
    EXPECT_EQ(t.store().GetSetting(QStringLiteral("Text1"), QStringLiteral("Verrand")),
              QStringLiteral("Verrand"));
    EXPECT_EQ(t.store().GetSetting(QStringLiteral("Snapshot"), false), QStringLiteral("False"));

    t.store().SaveSetting(QStringLiteral("Text1"), QString());
    // reopen reads the file afresh, and an empty saved string is returned instead of the default.
    EXPECT_EQ(t.reopen().GetSetting(QStringLiteral("Text1"), QStringLiteral("Verrand")), QString());
}

TEST(SettingsStore, ValuesSurviveARestartUnderTheProductSection)
{
    test::TempSettings t;
    // Colons, commas, equals signs, semicolons, quotes and non-ASCII characters must all come back
    // exactly.
    const QString awkward = QStringLiteral("::a, b::=c;\"d\" é ☃");
    t.store().SaveSetting(QStringLiteral("FindSets"), awkward);
    t.store().SaveSetting(QStringLiteral("Check2"), QStringLiteral("1"));
    EXPECT_EQ(t.reopen().GetSetting(QStringLiteral("FindSets"), QString()), awkward);
    EXPECT_EQ(t.store().GetSetting(QStringLiteral("Check2"), QStringLiteral("0")),
              QStringLiteral("1"));

    QFile ini(t.iniFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Values are stored in a section named after the program.
    EXPECT_TRUE(ini.readAll().contains("[Quarrow]"));
}

TEST(SettingsStore, DefaultStoreLivesUnderTheUsersConfigFolder)
{
    SettingsStore store;
    // Only the last two parts of the file name are checked.
    EXPECT_TRUE(store.fileName().endsWith(QStringLiteral("/Verrand/Quarrow.ini")))
        << store.fileName().toStdString();
}

TEST(Conversions, TextToInteger)
{
    struct Case
    {
        const char *text;
        short value;
    };
    // 2.5 gives 2 and 3.5 gives 4, so halves go to the even neighbour. "True" gives -1, "&H" marks
    // hex, and surrounding spaces are ignored.
    const Case cases[] = {{"0", 0},   {"1", 1},     {" 2 ", 2},   {"2.5", 2},   {"3.5", 4},
                          {"-1", -1}, {"True", -1}, {"false", 0}, {"&H10", 16}, {"32767", 32767}};
    for (const Case &c : cases)
        EXPECT_EQ(textToInteger(QString::fromLatin1(c.text)), c.value) << c.text;

    for (const char *bad : {"", "x", "1x", "yes"}) {
        try {
            textToInteger(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const RuntimeError &e) {
            // Every bad text gives the same description.
            EXPECT_EQ(e.description(), QStringLiteral("Type mismatch")) << bad;
        }
    }
    // 40000 is above 32767, the largest short, and throws.
    EXPECT_THROW(textToInteger(QStringLiteral("40000")), RuntimeError);
}

TEST(Conversions, TextToBoolean)
{
    EXPECT_TRUE(textToBoolean(QStringLiteral("True")));
    EXPECT_TRUE(textToBoolean(QStringLiteral("TRUE")));
    EXPECT_TRUE(textToBoolean(QStringLiteral("1")));
    // Any nonzero number is true, for example -7.
    EXPECT_TRUE(textToBoolean(QStringLiteral("-7")));
    EXPECT_FALSE(textToBoolean(QStringLiteral("False")));
    EXPECT_FALSE(textToBoolean(QStringLiteral("0")));
    EXPECT_THROW(textToBoolean(QStringLiteral("maybe")), RuntimeError);
    // Empty text is not read as false; it throws.
    EXPECT_THROW(textToBoolean(QString()), RuntimeError);
    EXPECT_EQ(booleanToText(true), QStringLiteral("True"));
    EXPECT_EQ(booleanToText(false), QStringLiteral("False"));
}

} // namespace
} // namespace quarrow
