#pragma once

#include "termautomaton.h"

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <optional>

namespace quarrow {

// One match in a text: where it starts and how many UTF-16 code units it
// covers (0 for a pattern that matches the empty text); start -1 for none.
struct TermMatch
{
    qsizetype start = -1;
    qsizetype length = 0;

    bool found() const { return start >= 0; }
    bool operator==(const TermMatch &) const = default;
};

// Why a pattern cannot be used: the engine's words and the position (in
// UTF-16 code units from the pattern's start) where it gave up.
struct PatternError
{
    QString message;
    qsizetype offset = 0;
};

// A Perl-compatible regular expression as a search term (PCRE2 through
// QRegularExpression, JIT-compiled up front): Unicode properties for \w, \d,
// \b and the POSIX classes; groups do not capture, so \1 and the like are
// errors (named groups still work); case-insensitive under
// CaseMode::IgnoreCase, which an inline (?-i) can turn off. With whole words,
// a match counts only where no word character (see wordboundary.h) touches
// it: the pattern is wrapped in lookarounds, so an alternative that is a
// whole word is still found where a longer or shorter one is not.
// Immutable after construction; share it between threads.
class PatternTerm
{
public:
    // Throws RuntimeError naming the pattern when it cannot be used.
    PatternTerm(const QString &pattern, CaseMode mode, bool wholeWords);

    // Nothing when the pattern can be used as given, else why not.
    static std::optional<PatternError> check(const QString &pattern, bool wholeWords);

    // A text every match holds (see requiredliteral.h); empty when none is known.
    const QString &requiredText() const { return mRequired; }

    // The first match that starts at or after `from` (moved past the second
    // half of a surrogate pair), the text before `from` serving as context.
    // Code units that are lone surrogates match as U+FFFD would. Nothing is
    // found in an empty text. A match that runs into the engine's limits
    // (catastrophic backtracking) counts as no match.
    TermMatch find(QStringView text, qsizetype from = 0) const;

private:
    QRegularExpression mExpression;
    QString mRequired;
};

} // namespace quarrow
