#pragma once

#include "access/tabledef.h"
#include "termmatcher.h"

namespace quarrow {

// Whether any of the matcher's terms can occur in the text form of a value of
// this column. Numbers, dates, GUIDs and Yes/No values are written with a few
// characters only (see the text form in README.md); a term with a character
// outside them can never match, so a scan may skip such a column without
// building the text of its values. Calculated columns, text, memo, binary and
// the other types always may. A pattern is judged by its required literal
// (see requiredliteral.h): one without any may match anything.
bool termsCanOccurIn(const TermMatcher &matcher, const Column &column);

// The same for a value whose text form is that of `type` (a query's result).
bool termsCanOccurIn(const TermMatcher &matcher, JetType type);

} // namespace quarrow
