#include "output/hitformat.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quarrow {
namespace {

const HitRow kRow{QStringLiteral("/d/a b.mdb"), QStringLiteral("line\tone\r\nback\\slash"),
                  QStringLiteral("T"), QStringLiteral("F")};

// A name whose byte E9 is not UTF-8, as the folder walk gives it, with a newline.
const QString kOddFile = QString::fromUtf16(u"/d/caf\xDCE9\n.mdb");

TEST(HitFormat, TsvEscapesTabsLineBreaksAndBackslashes)
{
    EXPECT_EQ(tsvLine(kRow), QByteArray("/d/a b.mdb\tline\\tone\\r\\nback\\\\slash\tT\tF\n"));
    // A real backslash is doubled, so \xE9 can only stand for a byte of the name.
    const HitRow odd{kOddFile + QStringLiteral("\\xE9"), QStringLiteral("v"), QStringLiteral("T"),
                     QStringLiteral("F")};
    EXPECT_EQ(tsvLine(odd), QByteArray("/d/caf\\xE9\\n.mdb\\\\xE9\tv\tT\tF\n"));
}

TEST(HitFormat, JsonKeepsWholeTexts)
{
    EXPECT_EQ(jsonLine(kRow), QByteArray("{\"field\":\"F\",\"file\":\"/d/a b.mdb\",\"table\":\"T\","
                                         "\"text\":\"line\\tone\\r\\nback\\\\slash\"}\n"));
    // Controls by JSON's rules; a byte of the name as its lone surrogate's escape.
    const HitRow odd{kOddFile, QStringLiteral("\x1b]0;t\x07"), QStringLiteral("T"),
                     QStringLiteral("F")};
    EXPECT_EQ(jsonLine(odd), QByteArray("{\"field\":\"F\",\"file\":\"/d/caf\\udce9\\n.mdb\","
                                        "\"table\":\"T\",\"text\":\"\\u001b]0;t\\u0007\"}\n"));
}

TEST(HitFormat, ControlCharactersAreShownNeverWritten)
{
    using namespace std::literals;
    struct Case
    {
        std::u16string_view text;
        const char *shown;
    };
    const Case cases[] = {
        {u"\x1b]0;title\x07"sv, "\\x1B]0;title\\x07"}, // retitles a terminal
        {u"\x1b[2J"sv, "\\x1B[2J"},                    // clears it
        {u"a\0b"sv, "a\\x00b"},
        {u"\x08\x0b\x0c\x1f"sv, "\\x08\\x0B\\x0C\\x1F"},
        {u"del\x7f"sv, "del\\x7F"},
        {u"\x80 \x85 \x9b"
         "2J \x9f"sv,
         "\\u0080 \\u0085 \\u009B2J \\u009F"}, // C1, CSI among them
        {u"\xa0\u00e9\u2028\\x41"sv,
         "\xc2\xa0\xc3\xa9\xe2\x80\xa8\\x41"}, // not controls: unchanged
        {u"caf\xDCE9"sv, "caf\\xE9"},          // a byte of a name
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text.data(), c.text.size());
        EXPECT_EQ(visibleText(text).toUtf8(), QByteArray(c.shown)) << c.shown;
    }
}

TEST(HitFormat, TextLineMakesEveryPartVisible)
{
    TermMatcher matcher({QStringLiteral("title")}, CaseMode::IgnoreCase);
    const HitRow row{kOddFile,
                     QStringLiteral("a\tb \x1b]0;title\x07\r\n\x9b"
                                    "2J"),
                     QStringLiteral("T\x1b[2J"), QStringLiteral("F\x85")};
    EXPECT_EQ(textLine(row, matcher, false), QByteArray("/d/caf\\xE9\\x0A.mdb: T\\x1B[2J.F\\u0085: "
                                                        "a b \\x1B]0;title\\x07  \\u009B2J\n"));
    // On a terminal the highlight is the only escape sequence written.
    const QByteArray bold = textLine(row, matcher, true);
    EXPECT_EQ(bold.count('\x1b'), 2);
    EXPECT_TRUE(bold.contains("\x1b[1;31mtitle\x1b[0m"));
    EXPECT_FALSE(bold.contains('\x07'));
    EXPECT_FALSE(bold.contains("\xc2\x9b"));
}

TEST(HitFormat, TextShowsTheMatchInAShortenedExcerpt)
{
    TermMatcher matcher({QStringLiteral("needle")}, CaseMode::IgnoreCase);
    const QString longText =
        QString(200, QLatin1Char('a')) + QStringLiteral("NEEDLE") + QString(200, QLatin1Char('b'));
    const HitRow row{QStringLiteral("/f.mdb"), longText, QStringLiteral("T"), QStringLiteral("F")};
    const QString line = QString::fromUtf8(textLine(row, matcher, false, 40));
    EXPECT_EQ(line, QStringLiteral("/f.mdb: T.F: …") + QString(17, QLatin1Char('a')) +
                        QStringLiteral("NEEDLE") + QString(17, QLatin1Char('b')) +
                        QStringLiteral("…\n"));
    const QString bold = QString::fromUtf8(textLine(row, matcher, true, 40));
    EXPECT_TRUE(bold.contains(QStringLiteral("\x1b[1;31mNEEDLE\x1b[0m")));

    const HitRow shortRow{QStringLiteral("/f.mdb"), QStringLiteral("a\nneedle"),
                          QStringLiteral("T"), QStringLiteral("F")};
    EXPECT_EQ(textLine(shortRow, matcher, false), QByteArray("/f.mdb: T.F: a needle\n"));
    // A match longer than the window is shown whole.
    TermMatcher longTerm({longText}, CaseMode::Exact);
    EXPECT_EQ(textLine(row, longTerm, false, 40),
              (QStringLiteral("/f.mdb: T.F: ") + longText + QLatin1Char('\n')).toUtf8());
}

} // namespace
} // namespace quarrow
