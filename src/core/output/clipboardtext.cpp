#include "clipboardtext.h"

#include <algorithm>
#include <array>

namespace quarrow {

namespace {

std::array<const QString *, 4> cellsOf(const HitRow &row)
{
    return {&row.file, &row.text, &row.table, &row.field};
}

} // namespace

QString BuildClipboardText(const std::vector<HitRow> &rows)
{
    std::array<qsizetype, 4> widths{};
    for (const HitRow &row : rows) {
        const auto cells = cellsOf(row);
        for (int column = 0; column < 4; ++column)
            widths[column] = std::max(widths[column], cells[column]->size());
    }

    QString out;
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
        while (end > lineStart && out[end - 1] == QLatin1Char(' '))
            --end;
        out.truncate(end);
        out += QLatin1String("\r\n");
    }
    return out;
}

} // namespace quarrow
