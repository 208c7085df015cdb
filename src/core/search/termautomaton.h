#pragma once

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

// Finds which of many literal entries occur in a text, in one pass over the
// text whatever the number of entries (an Aho-Corasick automaton over UTF-16
// code units, with case folding built into its alphabet). No wildcards: every
// character of an entry stands for itself. An empty entry occurs in every
// non-empty text. Immutable after construction; share it between threads.
//
// Lists of any size and script are handled: states get a full transition row
// (one look-up per code unit) as long as the rows fit in `denseTableBytes`,
// the shallowest states first; deeper states of a large list keep only their
// own edges. A few thousand entries of one alphabet fit whole; 100,000 of
// thousands of distinct characters take a few tens of megabytes.
class TermAutomaton
{
public:
    // Throws std::bad_alloc (or length_error) when memory runs out.
    TermAutomaton(const QStringList &entries, CaseMode mode, size_t denseTableBytes);
    ~TermAutomaton();
    TermAutomaton(TermAutomaton &&) noexcept;
    TermAutomaton &operator=(TermAutomaton &&) noexcept;

    int entryCount() const;
    // All states, and those with a full transition row (at least the start state).
    int stateCount() const;
    int denseStateCount() const;

    // Sets `found` to the indices of the entries that occur in the text, in
    // entry order. `seen` (one slot per entry) and `pass` are the caller's
    // scratch: an entry counts as found this pass when its slot holds `pass`,
    // so each call needs a pass number no slot holds yet.
    void scan(QStringView text, std::vector<uint32_t> &seen, uint32_t pass,
              std::vector<int> &found) const;

private:
    struct Automaton;
    std::unique_ptr<Automaton> mAutomaton;
};

} // namespace quarrow
