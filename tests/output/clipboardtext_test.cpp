#include "failure.h"
#include "output/clipboardtext.h"
#include "printers.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

HitRow row(bool ticked, const char *file, const char *text, const char *table, const char *field)
{
    return {QString::fromUtf8(file), QString::fromUtf8(text), QString::fromUtf8(table),
            QString::fromUtf8(field), ticked};
}

TEST(ClipboardTextTest, TickedRowsPaddedToTheWidestCellOfEveryRow)
{
    struct Case
    {
        const char *name;
        std::vector<HitRow> rows;
        QString expected;
    };
    const Case cases[] = {
        {"two ticked rows",
         {row(true, "C:\\a.mdb", "x", "T1", "F"), row(true, "C:\\b2.mdb", "yy", "T", "Field9")},
         QStringLiteral("C:\\a.mdb \tx \tT1\tF\r\nC:\\b2.mdb\tyy\tT \tField9\r\n")},
        {"unticked rows are left out but widen the columns",
         {row(false, "a", "a much longer text", "T", "F"), row(true, "b", "short", "T", "F")},
         QStringLiteral("b\tshort             \tT\tF\r\n")},
        {"rows present, none ticked: the empty text",
         {row(false, "a", "b", "c", "d")},
         QString()},
        {"last two cells empty: the spaces go, the tab before them stays",
         {row(true, "f", "t", "", ""), row(false, "ff", "tt", "TT", "FFF")},
         QStringLiteral("f \tt \t  \t\r\n")},
        {"all cells empty, all widths 0: three tabs",
         {row(true, "", "", "", "")},
         QStringLiteral("\t\t\t\r\n")},
        {"spaces at the end of the last cell are removed",
         {row(true, "a", "b", "c", "d   ")},
         QStringLiteral("a\tb\tc\td\r\n")},
        {"cells are copied unchanged, line breaks included",
         {row(true, "a", "x\r\ny", "c", "d"), row(true, "a", "z", "c", "e")},
         QStringLiteral("a\tx\r\ny\tc\td\r\na\tz   \tc\te\r\n")},
        {"widths count UTF-16 code units",
         {row(true, "é\U0001F600", "x", "c", "d"), row(true, "abcd", "x", "c", "d")},
         QStringLiteral("é\U0001F600 \tx\tc\td\r\nabcd\tx\tc\td\r\n")},
        {"no rows", {}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildClipboardText(c.rows), c.expected) << c.name;
}

TEST(ClipboardTextTest, TextBeyondTheLimitIsRefusedBeforeItIsBuilt)
{
    // One long unticked cell pads both ticked lines: 2 x (20 + 1 + 1 + 1 + 5).
    const std::vector<HitRow> rows = {row(true, "a", "b", "c", "d"), row(true, "a", "b", "c", "d"),
                                      row(false, "12345678901234567890", "", "", "")};
    EXPECT_EQ(BuildClipboardText(rows, 56).size(), 2 * (20 + 3 + 3 + 2));
    try {
        BuildClipboardText(rows, 55);
        FAIL() << "no failure";
    } catch (const RuntimeError &e) {
        EXPECT_TRUE(e.description().contains(QLatin1String("2 ticked rows"))) << e.description().toStdString();
    }
}

} // namespace
} // namespace quarrow
