/*
 * Lays out the ticked hit rows as space-padded, tab-separated clipboard text in two passes: the
 * first measures column widths over all rows and counts the ticked ones, the second writes only
 * the ticked rows.
 */
#include "clipboardtext.h"

#include "failure.h"

#include <algorithm>
#include <array>

namespace quarrow {

namespace {

std::array<const QString *, 4> cellsOf(const HitRow &row)
{
    return {&row.file, &row.text, &row.table, &row.field};
}

} // namespace

QString BuildClipboardText(const HitRows &rows, qsizetype limit)
{
    std::array<qsizetype, 4> widths{};
    qsizetype ticked = 0;
    for (const HitRow &row : rows) {
        const auto cells = cellsOf(row);
        for (int column = 0; column < 4; ++column)
            widths[column] = std::max(widths[column], cells[column]->size());
        ticked += row.ticked ? 1 : 0;
    }
    // Every line is at most the four widths, three TABs and CR LF.
    const qsizetype lineBound = widths[0] + widths[1] + widths[2] + widths[3] + 5;
    // Dividing the limit avoids overflowing a product. Example: 300,000 ticked rows with widths
    // summing to 2,995 make lines of 3,000, over 536,870,912 / 300,000 = 1,789, so it throws and
    // reports about 900 million.
    if (ticked > 0 && lineBound > limit / ticked) {
        throw RuntimeError(
            QStringLiteral("The %1 ticked rows would make about %2 million characters of "
                           "clipboard text, more than the %3 million that can be copied.")
                .arg(ticked)
                .arg(double(ticked) * lineBound / 1e6, 0, 'f', 0)
                .arg(limit / 1000000));
    }

    QString out;
    out.reserve(ticked * lineBound);
    for (const HitRow &row : rows) {
        if (!row.ticked)
            continue;
        const qsizetype lineStart = out.size();
        const auto cells = cellsOf(row);
        for (int column = 0; column < 4; ++column) {
            out += *cells[column];
            out += QString(widths[column] - cells[column]->size(), QLatin1Char(' '));
            out += QLatin1Char('\t');
        }
        out.chop(1);
        qsizetype end = out.size();
        // Example: cells "a", "bc", "", "" with widths 2, 2, 3, 1 give "a \tbc\t   \t " after the
        // chop, and the strip leaves "a \tbc\t   \t".
        while (end > lineStart && out[end - 1] == QLatin1Char(' '))
            --end;
        out.truncate(end);
        out += QLatin1String("\r\n");
    }
    return out;
}

} // namespace quarrow
