#pragma once

#include <QString>
#include <QStringView>

namespace quarrow {

// The text a results cell shows for a stored text: one line, every UTF-16
// code unit kept in its place or replaced by exactly one other, so that a
// position in the stored text is the same position in the shown text (the
// highlight of the matched terms relies on it). Line breaks, tabs and the
// other line and paragraph separators become blanks; the other control
// characters show as their Control Pictures symbol (U+0000 as U+2400 "␀",
// DEL as U+2421), C1 controls and surrogates that are not part of a pair as
// U+FFFD. Letters, marks, surrogate pairs and the rest stay as they are.
QString shownCellText(QStringView text);

} // namespace quarrow
