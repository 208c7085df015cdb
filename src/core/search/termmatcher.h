#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarrow {

enum class CaseMode {
    Exact,      // character codes compared one by one
    IgnoreCase, // simple Unicode case folding, see foldCase()
};

// The folded form of one UTF-16 code unit under "Ignore case": the simple
// Unicode case folding (Ä/ä, Σ/σ/ς, Cyrillic, Greek, …), and the Turkish İ and
// dotless ı fold to i like I does. Folding never changes a text's length, so
// positions in a folded text are positions in the original. Letters outside the
// Basic Multilingual Plane and foldings that change the length (ß and "ss")
// compare exactly.
char16_t foldCase(char16_t unit);

// Finds which of many literal terms occur in a text, in one pass over the text
// whatever the number of terms (an Aho-Corasick automaton over UTF-16 code
// units, with case folding built into its alphabet). No wildcards: every
// character of a term stands for itself. An empty term occurs in every
// non-empty text. Immutable after construction; share it between threads and
// give each thread its own Scan.
//
// Lists of any size and script are handled: states get a full transition row
// (one look-up per code unit) as long as the rows fit in `denseTableBytes`,
// the shallowest states first; deeper states of a large list keep only their
// own edges. A few thousand terms of one alphabet fit whole; 100,000 terms of
// thousands of distinct characters take a few tens of megabytes.
class TermMatcher
{
public:
    // The default room for full transition rows.
    static constexpr size_t kDenseTableBytes = size_t(16) << 20;

    // Throws RuntimeError when the automaton cannot be built (not enough
    // memory for the list); nothing else is thrown.
    TermMatcher(const QStringList &terms, CaseMode mode, size_t denseTableBytes = kDenseTableBytes);
    ~TermMatcher();
    TermMatcher(TermMatcher &&) noexcept;
    TermMatcher &operator=(TermMatcher &&) noexcept;

    int termCount() const;
    const QString &term(int index) const;
    CaseMode caseMode() const;
    // The automaton's size: all states, and those with a full transition row
    // (always at least the start state). For tests and benchmarks.
    int stateCount() const;
    int denseStateCount() const;

    // Where the term first occurs in the text, or -1.
    qsizetype indexOf(QStringView text, int term) const;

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
        std::vector<uint32_t> mSeen; // per term: the pass that last found it
        uint32_t mPass = 0;
        std::vector<int> mFound;
    };

private:
    struct Automaton;
    std::unique_ptr<Automaton> mAutomaton;
};

} // namespace quarrow
