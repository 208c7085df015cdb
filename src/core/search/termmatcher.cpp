#include "termmatcher.h"

#include <algorithm>
#include <deque>
#include <map>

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

// The automaton is a full transition table over a compressed alphabet: every
// code unit that occurs in some (folded) term gets a class of its own, all
// other units share class 0. A text is scanned with one table look-up per code
// unit, which keeps a thousand terms close to the cost of one.
struct TermMatcher::Automaton
{
    QStringList terms;
    CaseMode mode = CaseMode::Exact;
    std::vector<uint16_t> classOf;      // code unit -> class
    int classes = 1;                    // class 0 = no term holds this unit
    std::vector<int32_t> next;          // state * classes + class -> state
    std::vector<std::vector<int>> ends; // state -> terms ending here (also via fail links)
    std::vector<uint8_t> accepting;     // state -> ends non-empty
    std::vector<int> emptyTerms;        // terms that are the empty text
    // Code units that leave the start state: a text is skipped quickly up to
    // the next of them. Up to four are compared eight at a time.
    std::vector<uint8_t> starts;     // code unit -> leaves the start state
    std::vector<char16_t> fewStarts; // all of them when there are at most four

    char16_t fold(char16_t u) const { return mode == CaseMode::IgnoreCase ? foldCase(u) : u; }
    void build();
    void buildStarts();
    const char16_t *skipToStart(const char16_t *p, const char16_t *end) const;
};

void TermMatcher::Automaton::buildStarts()
{
    starts.assign(0x10000, 0);
    fewStarts.clear();
    size_t count = 0;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        if (next[classOf[u]] != 0) {
            starts[u] = 1;
            if (++count <= 4)
                fewStarts.push_back(static_cast<char16_t>(u));
        }
    }
    if (count > 4)
        fewStarts.clear();
}

const char16_t *TermMatcher::Automaton::skipToStart(const char16_t *p, const char16_t *end) const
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

void TermMatcher::Automaton::build()
{
    classOf.assign(0x10000, 0);
    // Classes for every unit of every term, keyed by the folded unit, so that
    // all case variants of a letter share its class.
    std::map<char16_t, uint16_t> classOfFolded;
    for (const QString &t : std::as_const(terms)) {
        for (QChar c : t) {
            const char16_t f = fold(c.unicode());
            if (!classOfFolded.count(f))
                classOfFolded.emplace(f, static_cast<uint16_t>(classOfFolded.size() + 1));
        }
    }
    classes = static_cast<int>(classOfFolded.size()) + 1;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        const auto it = classOfFolded.find(fold(static_cast<char16_t>(u)));
        if (it != classOfFolded.end())
            classOf[u] = it->second;
    }

    // The trie, in the table itself (-1 = no edge yet).
    next.assign(classes, -1);
    ends.assign(1, {});
    for (int i = 0; i < terms.size(); ++i) {
        const QString &t = terms.at(i);
        if (t.isEmpty()) {
            emptyTerms.push_back(i);
            continue;
        }
        int32_t state = 0;
        for (QChar c : t) {
            const int cls = classOf[c.unicode()];
            int32_t &edge = next[static_cast<size_t>(state) * classes + cls];
            if (edge < 0) {
                edge = static_cast<int32_t>(ends.size());
                ends.emplace_back();
                next.resize(next.size() + classes, -1);
            }
            // next may have moved: index again.
            state = next[static_cast<size_t>(state) * classes + cls];
        }
        ends[state].push_back(i);
    }

    // Breadth first: fail links turn the trie into a complete automaton.
    std::vector<int32_t> fail(ends.size(), 0);
    std::deque<int32_t> queue;
    for (int cls = 0; cls < classes; ++cls) {
        int32_t &edge = next[cls];
        if (edge < 0) {
            edge = 0;
        } else {
            fail[edge] = 0;
            queue.push_back(edge);
        }
    }
    while (!queue.empty()) {
        const int32_t state = queue.front();
        queue.pop_front();
        const std::vector<int> &inherited = ends[fail[state]];
        ends[state].insert(ends[state].end(), inherited.begin(), inherited.end());
        for (int cls = 0; cls < classes; ++cls) {
            int32_t &edge = next[static_cast<size_t>(state) * classes + cls];
            const int32_t viaFail = next[static_cast<size_t>(fail[state]) * classes + cls];
            if (edge < 0) {
                edge = viaFail;
            } else {
                fail[edge] = viaFail;
                queue.push_back(edge);
            }
        }
    }
    accepting.resize(ends.size());
    for (size_t s = 0; s < ends.size(); ++s)
        accepting[s] = !ends[s].empty();
    buildStarts();
}

TermMatcher::TermMatcher(const QStringList &terms, CaseMode mode)
    : mAutomaton(std::make_unique<Automaton>())
{
    mAutomaton->terms = terms;
    mAutomaton->mode = mode;
    mAutomaton->build();
}

TermMatcher::~TermMatcher() = default;
TermMatcher::TermMatcher(TermMatcher &&) noexcept = default;
TermMatcher &TermMatcher::operator=(TermMatcher &&) noexcept = default;

int TermMatcher::termCount() const
{
    return static_cast<int>(mAutomaton->terms.size());
}

const QString &TermMatcher::term(int index) const
{
    return mAutomaton->terms.at(index);
}

CaseMode TermMatcher::caseMode() const
{
    return mAutomaton->mode;
}

qsizetype TermMatcher::indexOf(QStringView text, int term) const
{
    const QString &t = mAutomaton->terms.at(term);
    if (t.isEmpty())
        return text.isEmpty() ? -1 : 0;
    const qsizetype last = text.size() - t.size();
    for (qsizetype at = 0; at <= last; ++at) {
        qsizetype i = 0;
        while (i < t.size() &&
               mAutomaton->fold(text[at + i].unicode()) == mAutomaton->fold(t[i].unicode()))
            ++i;
        if (i == t.size())
            return at;
    }
    return -1;
}

TermMatcher::Scan::Scan(const TermMatcher &matcher)
    : mMatcher(&matcher), mSeen(matcher.termCount(), 0)
{
}

const std::vector<int> &TermMatcher::Scan::match(QStringView text)
{
    mFound.clear();
    if (text.isEmpty())
        return mFound;
    const Automaton &a = *mMatcher->mAutomaton;
    if (++mPass == 0) { // wrapped: forget every old pass
        std::fill(mSeen.begin(), mSeen.end(), 0);
        mPass = 1;
    }
    mFound.insert(mFound.end(), a.emptyTerms.begin(), a.emptyTerms.end());
    const size_t wanted = a.terms.size();
    const char16_t *p = reinterpret_cast<const char16_t *>(text.data());
    const char16_t *end = p + text.size();
    const uint16_t *classOf = a.classOf.data();
    const int32_t *next = a.next.data();
    const uint8_t *accepting = a.accepting.data();
    const size_t classes = static_cast<size_t>(a.classes);
    int32_t state = 0;
    while (p != end) {
        if (state == 0) {
            p = a.skipToStart(p, end);
            if (p == end)
                break;
        }
        state = next[static_cast<size_t>(state) * classes + classOf[*p++]];
        if (!accepting[state])
            continue;
        for (int term : a.ends[state]) {
            if (mSeen[term] != mPass) {
                mSeen[term] = mPass;
                mFound.push_back(term);
            }
        }
        if (mFound.size() == wanted)
            break; // every term found: the rest of the text cannot add a row
    }
    std::sort(mFound.begin(), mFound.end());
    return mFound;
}

} // namespace quarrow
