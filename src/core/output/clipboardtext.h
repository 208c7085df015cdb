#pragma once

#include "output/hitrows.h"

#include <QString>

#include <vector>

namespace quarrow {

// The ticked rows as the clipboard's plain text. Each column is as wide as
// its longest cell over ALL rows, ticked or not; every cell is padded with
// spaces to that width and followed by a TAB. At the end of a line the last
// TAB is removed, then the trailing spaces (a TAB stops the removal), then
// CR LF is added. No ticked row gives the empty text. Widths count UTF-16
// code units.
//
// One very long cell pads every copied line to its length, so a few hundred
// thousand ticked rows can ask for more memory than the machine has. When the
// text would exceed `limit` characters (default 512 Mi, 1 GiB of UTF-16)
// nothing is built and RuntimeError says how large it would be.
inline constexpr qsizetype kClipboardTextLimit = qsizetype(512) << 20;
QString BuildClipboardText(const HitRows &rows, qsizetype limit = kClipboardTextLimit);
inline QString BuildClipboardText(const std::vector<HitRow> &rows,
                                  qsizetype limit = kClipboardTextLimit)
{
    return BuildClipboardText(HitRowVector(rows), limit);
}

} // namespace quarrow
