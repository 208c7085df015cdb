#pragma once

#include <QString>
#include <QStringView>

namespace quarrow {

// A text that every match of the Perl-compatible pattern holds, for a quick
// test before the pattern runs: the longest run of plain characters at the
// top level of the pattern (outside groups and classes), each character
// required where it stands (none under a quantifier that allows it zero
// times). Escaped punctuation (\.) and \t, \n, \r, \f, \e, \a count as plain
// characters; a character under "+" or "{2,}" ends a run.
//
// Conservative: empty when unsure. That is when the pattern has an
// alternation at its top level, quotes with \Q, sets options inline ("(?i)",
// "(?x)" and every "(?" other than "(?:", "(?=", "(?!", "(?<=", "(?<!",
// "(?>", "(?|"), starts with a verb such as "(*UCP)", or uses an escape other
// than the ones above and the character types and assertions (\d, \w, \s,
// \b, \A, ...). A pattern that does not compile may give anything.
//
// Under CaseMode::IgnoreCase (see termautomaton.h) a character is kept only
// when every character the pattern matches for it case-insensitively folds
// to its fold (checked against the regular-expression engine itself, once
// per character), and never a character outside the Basic Multilingual
// Plane: so a text the pattern matches always holds the literal as the
// term automaton compares texts.
QString requiredLiteral(QStringView pattern, bool ignoreCase);

} // namespace quarrow
