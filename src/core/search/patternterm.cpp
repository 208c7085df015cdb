#include "patternterm.h"

#include "failure.h"
#include "requiredliteral.h"
#include "wordboundary.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quarrow {

namespace {

QRegularExpression::PatternOptions options(CaseMode mode)
{
    // Groups capture, so that back references (\1) work as in Perl.
    QRegularExpression::PatternOptions o = QRegularExpression::UseUnicodePropertiesOption;
    if (mode == CaseMode::IgnoreCase)
        o |= QRegularExpression::CaseInsensitiveOption;
    return o;
}

// The pattern held to whole words. Verbs that must open a pattern, such as
// (*UCP) or (*CRLF), stay in front; \E ends a \Q quote left open.
QString wholeWordForm(const QString &pattern)
{
    static const QRegularExpression verbs(QStringLiteral("^(?:\\(\\*[A-Z_]+(?:=\\d+)?\\))*"));
    const qsizetype lead = verbs.match(pattern).capturedLength();
    const QString word = wordCharacterClass();
    return pattern.left(lead) + QStringLiteral("(?<!") + word + QStringLiteral(")(?:") +
           pattern.mid(lead) + QStringLiteral("\\E)(?!") + word + QLatin1Char(')');
}

std::optional<PatternError> errorOf(const QRegularExpression &expression)
{
    if (expression.isValid())
        return std::nullopt;
    return PatternError{expression.errorString(), expression.patternErrorOffset()};
}

// Whether the text is well-formed UTF-16: every surrogate in a pair. Eight
// code units at a time up to the first surrogate, as most texts have none.
bool isWellFormed(QStringView text)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.data());
    const char16_t *end = p + text.size();
#ifdef __SSE2__
    const __m128i high5 = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high5), surrogate)))
            break;
        p += 8;
    }
#endif
    for (; p != end; ++p) {
        if ((*p & 0xF800) != 0xD800)
            continue;
        if (*p >= 0xDC00 || p + 1 == end || (p[1] & 0xFC00) != 0xDC00)
            return false;
        ++p;
    }
    return true;
}

// The text with every lone surrogate replaced by U+FFFD: same length.
QString wellFormed(QStringView text)
{
    QString out = text.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace

std::optional<PatternError> PatternTerm::check(const QString &pattern, bool wholeWords)
{
    const QRegularExpression plain(pattern, options(CaseMode::Exact));
    if (auto error = errorOf(plain))
        return error;
    if (wholeWords &&
        !QRegularExpression(wholeWordForm(pattern), options(CaseMode::Exact)).isValid())
        return PatternError{QStringLiteral("cannot be held to whole words (-w)"), pattern.size()};
    return std::nullopt;
}

PatternTerm::PatternTerm(const QString &pattern, CaseMode mode, bool wholeWords)
{
    if (const auto error = check(pattern, wholeWords))
        throw RuntimeError(QStringLiteral("Bad pattern \"%1\": %2 at position %3")
                               .arg(pattern, error->message, QString::number(error->offset)));
    mExpression = QRegularExpression(wholeWords ? wholeWordForm(pattern) : pattern, options(mode));
    mExpression.optimize();
    mRequired = requiredLiteral(pattern, mode == CaseMode::IgnoreCase);
}

TermMatch PatternTerm::find(QStringView text, qsizetype from) const
{
    if (text.isEmpty() || from > text.size())
        return {};
    from = std::max<qsizetype>(from, 0);
    if (from > 0 && from < text.size() && text[from].isLowSurrogate() &&
        text[from - 1].isHighSurrogate())
        ++from;
    // The engine is told the text is well-formed, which saves it a pass over
    // the text: it is checked here, in one pass too, and mended when not.
    QString mended;
    if (!isWellFormed(text)) {
        mended = wellFormed(text);
        text = mended;
    }
    const QRegularExpressionMatch m =
        mExpression.match(text, from, QRegularExpression::NormalMatch,
                          QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!m.hasMatch())
        return {};
    return {m.capturedStart(), m.capturedLength()};
}

} // namespace quarrow
