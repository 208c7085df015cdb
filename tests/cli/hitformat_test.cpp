#include "output/hitformat.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

const HitRow kRow{QStringLiteral("/d/a b.mdb"), QStringLiteral("line\tone\r\nback\\slash"),
                  QStringLiteral("T"), QStringLiteral("F")};

TEST(HitFormat, TsvEscapesTabsLineBreaksAndBackslashes)
{
    EXPECT_EQ(tsvLine(kRow), QByteArray("/d/a b.mdb\tline\\tone\\r\\nback\\\\slash\tT\tF\n"));
}

TEST(HitFormat, JsonKeepsWholeTexts)
{
    EXPECT_EQ(jsonLine(kRow), QByteArray("{\"field\":\"F\",\"file\":\"/d/a b.mdb\",\"table\":\"T\","
                                         "\"text\":\"line\\tone\\r\\nback\\\\slash\"}\n"));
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
