#pragma once

#include "patternterm.h"
#include "termautomaton.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarrow {

// How a matcher reads its terms, beyond their text and the case mode.
struct TermRules
{
    // The terms that are Perl-compatible patterns (see patternterm.h), by
    // index, ascending; every other term is literal text.
    std::vector<int> patterns;
    // A match counts only where no letter, digit or underscore touches it
    // (see wordboundary.h), for literal terms and patterns alike.
    bool wholeWords = false;

    bool operator==(const TermRules &) const = default;
};

// Finds which of many terms occur in a text. Literal terms are found in one
// pass over the text whatever their number (see termautomaton.h); no
// wildcards: every character of a literal term stands for itself, and an
// empty one occurs in every non-empty text. A pattern runs only on texts that
// hold its required literal (see requiredliteral.h), which rides along in the
// same pass; a pattern without one runs on every text. Under whole words each
// occurrence a pass finds is checked in turn, until one is a whole word.
// Nothing occurs in an empty text. Immutable after construction; share it
// between threads and give each thread its own Scan.
class TermMatcher
{
public:
    // The default room for full transition rows (see TermAutomaton).
    static constexpr size_t kDenseTableBytes = size_t(16) << 20;

    // Throws RuntimeError when the terms cannot be prepared: not enough
    // memory for the list, or a pattern that is not valid (see
    // PatternTerm::check, which callers use to tell the user first); nothing
    // else is thrown.
    TermMatcher(const QStringList &terms, CaseMode mode, size_t denseTableBytes = kDenseTableBytes);
    TermMatcher(const QStringList &terms, CaseMode mode, const TermRules &rules,
                size_t denseTableBytes = kDenseTableBytes);
    ~TermMatcher();
    TermMatcher(TermMatcher &&) noexcept;
    TermMatcher &operator=(TermMatcher &&) noexcept;

    int termCount() const;
    const QString &term(int index) const;
    CaseMode caseMode() const;
    const TermRules &rules() const;
    bool isPattern(int term) const;
    // A text that every match of the term holds: a literal term itself, a
    // pattern's required literal, or empty when a pattern has none known.
    const QString &requiredText(int term) const;
    // The automaton's size: all states, and those with a full transition row
    // (always at least the start state). For tests and benchmarks.
    int stateCount() const;
    int denseStateCount() const;

    // The term's first match that starts at or after `from`, the text before
    // it serving as context (for whole words and a pattern's lookbehinds).
    TermMatch find(QStringView text, int term, qsizetype from = 0) const;

    // Per-thread scratch for match().
    class Scan
    {
    public:
        explicit Scan(const TermMatcher &matcher);

        const TermMatcher &matcher() const { return *mMatcher; }

        // Indices of the terms that occur in the text, in term order; a term
        // listed twice is found twice. Valid until the next call.
        const std::vector<int> &match(QStringView text);

    private:
        const TermMatcher *mMatcher;
        std::vector<uint32_t> mSeen; // per automaton entry: the pass that last found it
        uint32_t mPass = 0;
        std::vector<int> mEntries;
        std::vector<int> mFound;
    };

private:
    struct Terms;
    std::unique_ptr<Terms> mTerms;
};

} // namespace quarrow
