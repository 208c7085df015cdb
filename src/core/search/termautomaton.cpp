#include "termautomaton.h"

#include <algorithm>
#include <new>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quarrow {

char16_t foldCase(char16_t unit)
{
    if (unit < 0x80)
        return unit >= 'A' && unit <= 'Z' ? unit + 32 : unit;
    if (unit == 0x0130 || unit == 0x0131) // İ and dotless ı
        return u'i';
    return QChar(unit).toCaseFolded().unicode();
}

// The automaton works over a compressed alphabet: every code unit that occurs
// in some (folded) term gets a class of its own, all other units share class
// 0. States are numbered breadth first, so the children of a state are
// consecutive and a state's fail link always has a smaller number. The first
// `denseStates` states have a full row of the transition table (one look-up per
// code unit, which keeps a thousand terms close to the cost of one); the
// others keep only their trie edges, sorted by class, and follow fail links
// until an edge or a dense state is reached. The start state is always dense.
struct TermAutomaton::Automaton
{
    QStringList terms;
    CaseMode mode = CaseMode::Exact;
    std::vector<uint16_t> classOf; // code unit -> class
    size_t classes = 1;
    int32_t stateCount = 1;
    int32_t denseStates = 1;
    std::vector<int32_t> dense; // state * classes + class -> state, for dense states
    // The trie: the children of s are firstChild[s] .. firstChild[s + 1] - 1,
    // in increasing class; edgeClass[c] is the class of the edge into c.
    std::vector<int32_t> firstChild;
    std::vector<uint16_t> edgeClass;
    std::vector<int32_t> fail;
    // Terms ending at s: endTerms[firstEnd[s] .. firstEnd[s + 1] - 1]; more end at
    // moreEnds[s], the nearest state on the fail chain where any term ends (0: none).
    std::vector<uint32_t> firstEnd;
    std::vector<int32_t> endTerms;
    std::vector<int32_t> moreEnds;
    std::vector<uint8_t> accepting; // state -> some term ends here or on its fail chain
    std::vector<int> emptyTerms;    // terms that are the empty text
    // Code units that leave the start state: a text is skipped quickly up to
    // the next of them. Up to four are compared eight at a time.
    std::vector<uint8_t> starts;     // code unit -> leaves the start state
    std::vector<char16_t> fewStarts; // all of them when there are at most four

    char16_t fold(char16_t u) const { return mode == CaseMode::IgnoreCase ? foldCase(u) : u; }
    void build(size_t denseTableBytes);
    void buildClasses();
    void buildTrie(std::vector<int32_t> &termEnd);
    void buildLinks(size_t denseTableBytes);
    void buildEnds(const std::vector<int32_t> &termEnd);
    void buildStarts();
    int32_t child(int32_t state, uint16_t cls) const;
    int32_t step(int32_t state, uint16_t cls) const;
    const char16_t *skipToStart(const char16_t *p, const char16_t *end) const;
};

inline int32_t TermAutomaton::Automaton::child(int32_t state, uint16_t cls) const
{
    const uint16_t *begin = edgeClass.data() + firstChild[state];
    const uint16_t *end = edgeClass.data() + firstChild[state + 1];
    const uint16_t *at =
        end - begin <= 8 ? std::find(begin, end, cls) : std::lower_bound(begin, end, cls);
    return at != end && *at == cls ? static_cast<int32_t>(at - edgeClass.data()) : -1;
}

inline int32_t TermAutomaton::Automaton::step(int32_t state, uint16_t cls) const
{
    while (state >= denseStates) {
        const int32_t c = child(state, cls);
        if (c >= 0)
            return c;
        state = fail[state];
    }
    return dense[static_cast<size_t>(state) * classes + cls];
}

void TermAutomaton::Automaton::buildClasses()
{
    // Keyed by the folded unit, so that all case variants of a letter share a class.
    std::vector<uint32_t> classOfFolded(0x10000, 0);
    uint32_t used = 0;
    for (const QString &t : std::as_const(terms)) {
        for (QChar c : t) {
            uint32_t &cls = classOfFolded[fold(c.unicode())];
            if (cls == 0)
                cls = ++used;
        }
    }
    // Only when the terms hold every code unit is there no unit for class 0;
    // then the classes start at 0 so that they fit in 16 bits.
    const uint32_t shift = used == 0x10000 ? 1 : 0;
    classes = used + 1 - shift;
    classOf.assign(0x10000, 0);
    for (uint32_t u = 0; u < 0x10000; ++u) {
        const uint32_t cls = classOfFolded[fold(static_cast<char16_t>(u))];
        if (cls != 0)
            classOf[u] = static_cast<uint16_t>(cls - shift);
    }
}

// Builds the trie from the terms in sorted order, so that each new state
// extends the previous term's path and edges come out grouped and sorted;
// then numbers the states breadth first. termEnd[i] is the state where term i
// ends (-1 for an empty term).
void TermAutomaton::Automaton::buildTrie(std::vector<int32_t> &termEnd)
{
    std::vector<uint16_t> units; // every term's classes, one after the other
    std::vector<size_t> first(terms.size() + 1, 0);
    for (qsizetype i = 0; i < terms.size(); ++i) {
        for (QChar c : terms.at(i))
            units.push_back(classOf[c.unicode()]);
        first[i + 1] = units.size();
    }
    if (units.size() >= size_t(INT32_MAX))
        throw std::bad_alloc();
    auto termClasses = [&](int32_t i) {
        return std::basic_string_view<uint16_t>(units.data() + first[i], first[i + 1] - first[i]);
    };
    std::vector<int32_t> order(terms.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    std::sort(order.begin(), order.end(),
              [&](int32_t a, int32_t b) { return termClasses(a) < termClasses(b); });

    // Insertion numbering: parent[s], cls[s]; a parent's children in class order.
    std::vector<int32_t> parent(1, -1);
    std::vector<uint16_t> cls(1, 0);
    std::vector<int32_t> path(1, 0);
    std::basic_string_view<uint16_t> previous;
    termEnd.assign(terms.size(), -1);
    for (int32_t i : order) {
        const auto word = termClasses(i);
        if (word.empty())
            continue;
        size_t shared = 0;
        while (shared < word.size() && shared < previous.size() && word[shared] == previous[shared])
            ++shared;
        path.resize(word.size() + 1);
        for (size_t d = shared; d < word.size(); ++d) {
            path[d + 1] = static_cast<int32_t>(parent.size());
            parent.push_back(path[d]);
            cls.push_back(word[d]);
        }
        termEnd[i] = path[word.size()];
        previous = word;
    }
    stateCount = static_cast<int32_t>(parent.size());

    // Breadth-first numbers: children grouped by parent (stable, so still in
    // class order), parents visited in breadth-first order.
    std::vector<int32_t> childStart(stateCount + 1, 0);
    for (int32_t s = 1; s < stateCount; ++s)
        ++childStart[parent[s] + 1];
    for (int32_t s = 0; s < stateCount; ++s)
        childStart[s + 1] += childStart[s];
    std::vector<int32_t> children(std::max(stateCount - 1, 0));
    {
        std::vector<int32_t> fill(childStart.begin(), childStart.end() - 1);
        for (int32_t s = 1; s < stateCount; ++s)
            children[fill[parent[s]]++] = s;
    }
    std::vector<int32_t> numberOf(stateCount);
    std::vector<int32_t> byNumber(1, 0); // breadth-first number -> insertion number
    byNumber.reserve(stateCount);
    firstChild.assign(stateCount + 1, 0);
    edgeClass.assign(stateCount, 0);
    for (int32_t n = 0; n < stateCount; ++n) {
        const int32_t s = byNumber[n];
        numberOf[s] = n;
        firstChild[n] = static_cast<int32_t>(byNumber.size());
        for (int32_t k = childStart[s]; k < childStart[s + 1]; ++k) {
            edgeClass[byNumber.size()] = cls[children[k]];
            byNumber.push_back(children[k]);
        }
    }
    firstChild[stateCount] = stateCount;
    for (int32_t &e : termEnd) {
        if (e >= 0)
            e = numberOf[e];
    }
}

// Fail links and the dense rows, breadth first: a state's fail link and the
// rows it copies from always come earlier.
void TermAutomaton::Automaton::buildLinks(size_t denseTableBytes)
{
    const size_t rowBytes = classes * sizeof(int32_t);
    denseStates = static_cast<int32_t>(
        std::clamp<size_t>(denseTableBytes / rowBytes, 1, static_cast<size_t>(stateCount)));
    dense.assign(static_cast<size_t>(denseStates) * classes, 0);
    fail.assign(stateCount, 0);
    for (int32_t s = 0; s < stateCount; ++s) {
        for (int32_t c = firstChild[s]; c < firstChild[s + 1]; ++c)
            fail[c] = s == 0 ? 0 : step(fail[s], edgeClass[c]);
        if (s < denseStates) {
            int32_t *row = dense.data() + static_cast<size_t>(s) * classes;
            if (s != 0)
                std::copy_n(dense.data() + static_cast<size_t>(fail[s]) * classes, classes, row);
            for (int32_t c = firstChild[s]; c < firstChild[s + 1]; ++c)
                row[edgeClass[c]] = c;
        }
    }
}

void TermAutomaton::Automaton::buildEnds(const std::vector<int32_t> &termEnd)
{
    firstEnd.assign(stateCount + 1, 0);
    for (int32_t e : termEnd) {
        if (e >= 0)
            ++firstEnd[e + 1];
    }
    for (int32_t s = 0; s < stateCount; ++s)
        firstEnd[s + 1] += firstEnd[s];
    endTerms.assign(firstEnd[stateCount], 0);
    std::vector<uint32_t> fill(firstEnd.begin(), firstEnd.end() - 1);
    for (size_t i = 0; i < termEnd.size(); ++i) {
        if (termEnd[i] >= 0)
            endTerms[fill[termEnd[i]]++] = static_cast<int32_t>(i);
        else
            emptyTerms.push_back(static_cast<int>(i));
    }
    auto endsHere = [&](int32_t s) { return firstEnd[s + 1] > firstEnd[s]; };
    moreEnds.assign(stateCount, 0);
    accepting.assign(stateCount, 0);
    for (int32_t s = 1; s < stateCount; ++s) {
        const int32_t f = fail[s];
        moreEnds[s] = endsHere(f) ? f : moreEnds[f];
        accepting[s] = endsHere(s) || moreEnds[s] != 0;
    }
}

void TermAutomaton::Automaton::buildStarts()
{
    starts.assign(0x10000, 0);
    fewStarts.clear();
    size_t count = 0;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        if (dense[classOf[u]] != 0) {
            starts[u] = 1;
            if (++count <= 4)
                fewStarts.push_back(static_cast<char16_t>(u));
        }
    }
    if (count > 4)
        fewStarts.clear();
}

const char16_t *TermAutomaton::Automaton::skipToStart(const char16_t *p, const char16_t *end) const
{
#ifdef __SSE2__
    if (!fewStarts.empty()) {
        __m128i wanted[4];
        for (size_t i = 0; i < 4; ++i)
            wanted[i] =
                _mm_set1_epi16(static_cast<short>(fewStarts[std::min(i, fewStarts.size() - 1)]));
        while (end - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(v, wanted[0]), _mm_cmpeq_epi16(v, wanted[1])),
                _mm_or_si128(_mm_cmpeq_epi16(v, wanted[2]), _mm_cmpeq_epi16(v, wanted[3])));
            const int mask = _mm_movemask_epi8(hit);
            if (mask)
                return p + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
            p += 8;
        }
    }
#endif
    const uint8_t *s = starts.data();
    while (p != end && !s[*p])
        ++p;
    return p;
}

void TermAutomaton::Automaton::build(size_t denseTableBytes)
{
    buildClasses();
    std::vector<int32_t> termEnd;
    buildTrie(termEnd);
    buildLinks(denseTableBytes);
    buildEnds(termEnd);
    buildStarts();
    if (denseStates == stateCount) {
        // Only the dense rows are consulted.
        fail = {};
        firstChild = {};
        edgeClass = {};
    }
}

TermAutomaton::TermAutomaton(const QStringList &entries, CaseMode mode, size_t denseTableBytes)
    : mAutomaton(std::make_unique<Automaton>())
{
    mAutomaton->terms = entries;
    mAutomaton->mode = mode;
    mAutomaton->build(denseTableBytes);
}

TermAutomaton::~TermAutomaton() = default;
TermAutomaton::TermAutomaton(TermAutomaton &&) noexcept = default;
TermAutomaton &TermAutomaton::operator=(TermAutomaton &&) noexcept = default;

int TermAutomaton::entryCount() const
{
    return static_cast<int>(mAutomaton->terms.size());
}

int TermAutomaton::stateCount() const
{
    return mAutomaton->stateCount;
}

int TermAutomaton::denseStateCount() const
{
    return mAutomaton->denseStates;
}

void TermAutomaton::scan(QStringView text, std::vector<uint32_t> &seen, uint32_t pass,
                         std::vector<int> &found) const
{
    found.clear();
    const Automaton &a = *mAutomaton;
    if (text.isEmpty() || a.terms.isEmpty())
        return;
    found.insert(found.end(), a.emptyTerms.begin(), a.emptyTerms.end());
    const size_t wanted = a.terms.size();
    // Reports the entries ending at an accepting state; true when every entry
    // is found, as the rest of the text cannot add one then.
    auto report = [&](int32_t state) {
        for (int32_t s = state; s != 0; s = a.moreEnds[s]) {
            for (uint32_t e = a.firstEnd[s]; e < a.firstEnd[s + 1]; ++e) {
                const int32_t term = a.endTerms[e];
                if (seen[term] != pass) {
                    seen[term] = pass;
                    found.push_back(term);
                }
            }
        }
        return found.size() == wanted;
    };
    const char16_t *p = reinterpret_cast<const char16_t *>(text.data());
    const char16_t *end = p + text.size();
    const uint16_t *classOf = a.classOf.data();
    const int32_t *next = a.dense.data();
    const uint8_t *accepting = a.accepting.data();
    const size_t classes = a.classes;
    int32_t state = 0;
    if (a.denseStates == a.stateCount) {
        while (p != end) {
            if (state == 0) {
                p = a.skipToStart(p, end);
                if (p == end)
                    break;
            }
            state = next[static_cast<size_t>(state) * classes + classOf[*p++]];
            if (accepting[state] && report(state))
                break;
        }
    } else {
        while (p != end) {
            if (state == 0) {
                p = a.skipToStart(p, end);
                if (p == end)
                    break;
            }
            state = a.step(state, classOf[*p++]);
            if (accepting[state] && report(state))
                break;
        }
    }
    std::sort(found.begin(), found.end());
}

} // namespace quarrow
