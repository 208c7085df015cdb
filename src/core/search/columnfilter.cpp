#include "columnfilter.h"

namespace quarrow {

namespace {

// The characters the text form of each type is written with. A Date/Time out
// of the range Access keeps is shown as a number, and a floating-point value
// may read NaN or Infinity.
const char16_t *alphabet(JetType type)
{
    switch (type) {
    case JetType::Boolean:
        return u"TrueFals";
    case JetType::Byte:
    case JetType::Integer:
    case JetType::Long:
    case JetType::BigInt:
        return u"0123456789-";
    case JetType::Currency:
    case JetType::Numeric:
        return u"0123456789-.";
    case JetType::Single:
    case JetType::Double:
        return u"0123456789-.E+NaInfity";
    case JetType::DateTime:
        return u"0123456789-.E+NaInfity/: APM";
    case JetType::Guid:
        return u"0123456789ABCDEF{}-";
    default:
        return nullptr;
    }
}

bool inAlphabet(char16_t c, const char16_t *letters, CaseMode mode)
{
    for (const char16_t *l = letters; *l; ++l) {
        if (c == *l || (mode == CaseMode::IgnoreCase && foldCase(c) == foldCase(*l)))
            return true;
    }
    return false;
}

} // namespace

bool termsCanOccurIn(const TermMatcher &matcher, const Column &column)
{
    return column.isCalculated() || termsCanOccurIn(matcher, column.type);
}

bool termsCanOccurIn(const TermMatcher &matcher, JetType type)
{
    const char16_t *letters = alphabet(type);
    if (!letters)
        return true;
    for (int t = 0; t < matcher.termCount(); ++t) {
        // A pattern can match anything unless the text it needs cannot occur.
        const QString &needed = matcher.requiredText(t);
        if (needed.isEmpty())
            return true;
        bool possible = true;
        for (QChar c : needed) {
            if (!inAlphabet(c.unicode(), letters, matcher.caseMode())) {
                possible = false;
                break;
            }
        }
        if (possible)
            return true;
    }
    return false;
}

} // namespace quarrow
