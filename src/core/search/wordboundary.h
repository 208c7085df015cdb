#pragma once

#include <QString>
#include <QStringView>

namespace quarrow {

// Whole words (quarrow-find -w): a match counts only where the character just
// before it and the one just after it, if any, are not word characters.
// Word characters are the Unicode letters (categories Lu, Ll, Lt, Lm, Lo),
// the decimal digits (Nd) and the underscore. A surrogate pair is decoded and
// judged as the one character it stands for; a lone surrogate is no word
// character. Combining marks are not word characters either.
bool isWordCharacter(char32_t c);

// Whether the match of `length` code units at `start` in the text is a whole
// word by the rule above (an empty match too: then only its two neighbours
// count).
bool isWholeWord(QStringView text, qsizetype start, qsizetype length);

// The same class in the syntax of a Perl-compatible pattern, for lookarounds.
QString wordCharacterClass();

} // namespace quarrow
