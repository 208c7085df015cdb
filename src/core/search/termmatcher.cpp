#include "termmatcher.h"

#include "failure.h"
#include "wordboundary.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace quarrow {

// The automaton holds one entry per literal term and per pattern with a
// required literal, in term order; entryTerm maps an entry back to its term.
struct TermMatcher::Terms
{
    QStringList terms;
    CaseMode mode = CaseMode::Exact;
    TermRules rules;
    std::vector<std::unique_ptr<PatternTerm>> patterns; // per term; null for a literal
    std::vector<QString> required;                      // per term
    std::vector<int> entryTerm;                         // automaton entry -> term
    std::vector<int> always; // patterns without an entry: tested on every text
    // Entries are the terms one for one and nothing is checked after the
    // pass: its result is the answer.
    bool direct = true;
    std::optional<TermAutomaton> automaton;

    char16_t fold(char16_t u) const { return mode == CaseMode::IgnoreCase ? foldCase(u) : u; }
    bool checked(int term) const { return patterns[size_t(term)] || rules.wholeWords; }
    TermMatch findLiteral(QStringView text, int term, qsizetype from) const;
};

TermMatch TermMatcher::Terms::findLiteral(QStringView text, int term, qsizetype from) const
{
    const QString &t = terms.at(term);
    const qsizetype last = text.size() - t.size();
    for (qsizetype at = std::max<qsizetype>(from, 0); at <= last; ++at) {
        qsizetype i = 0;
        while (i < t.size() && fold(text[at + i].unicode()) == fold(t[i].unicode()))
            ++i;
        if (i == t.size() && (!rules.wholeWords || isWholeWord(text, at, t.size())))
            return {at, t.size()};
    }
    return {};
}

TermMatcher::TermMatcher(const QStringList &terms, CaseMode mode, size_t denseTableBytes)
    : TermMatcher(terms, mode, TermRules{}, denseTableBytes)
{
}

TermMatcher::TermMatcher(const QStringList &terms, CaseMode mode, const TermRules &rules,
                         size_t denseTableBytes)
{
    try {
        auto t = std::make_unique<Terms>();
        t->terms = terms;
        t->mode = mode;
        t->rules = rules;
        t->patterns.resize(size_t(terms.size()));
        for (int p : rules.patterns) {
            if (p >= 0 && p < terms.size() && !t->patterns[size_t(p)])
                t->patterns[size_t(p)] =
                    std::make_unique<PatternTerm>(terms.at(p), mode, rules.wholeWords);
        }
        QStringList entries;
        for (int i = 0; i < terms.size(); ++i) {
            const PatternTerm *pattern = t->patterns[size_t(i)].get();
            t->required.push_back(pattern ? pattern->requiredText() : terms.at(i));
            if (pattern && t->required.back().isEmpty()) {
                t->always.push_back(i);
            } else {
                t->entryTerm.push_back(i);
                entries.append(t->required.back());
            }
            t->direct = t->direct && !t->checked(i);
        }
        t->automaton.emplace(entries, mode, denseTableBytes);
        mTerms = std::move(t);
    } catch (const RuntimeError &) {
        throw;
    } catch (const std::exception &) {
        // Only allocations can fail here (bad_alloc, or length_error for a
        // size beyond any allocation).
        throw RuntimeError(QStringLiteral("Not enough memory to prepare the search for %1 terms")
                               .arg(terms.size()));
    }
}

TermMatcher::~TermMatcher() = default;
TermMatcher::TermMatcher(TermMatcher &&) noexcept = default;
TermMatcher &TermMatcher::operator=(TermMatcher &&) noexcept = default;

int TermMatcher::termCount() const
{
    return static_cast<int>(mTerms->terms.size());
}

const QString &TermMatcher::term(int index) const
{
    return mTerms->terms.at(index);
}

CaseMode TermMatcher::caseMode() const
{
    return mTerms->mode;
}

const TermRules &TermMatcher::rules() const
{
    return mTerms->rules;
}

bool TermMatcher::isPattern(int term) const
{
    return mTerms->patterns.at(size_t(term)) != nullptr;
}

const QString &TermMatcher::requiredText(int term) const
{
    return mTerms->required.at(size_t(term));
}

int TermMatcher::stateCount() const
{
    return mTerms->automaton->stateCount();
}

int TermMatcher::denseStateCount() const
{
    return mTerms->automaton->denseStateCount();
}

TermMatch TermMatcher::find(QStringView text, int term, qsizetype from) const
{
    if (text.isEmpty())
        return {};
    if (const PatternTerm *pattern = mTerms->patterns.at(size_t(term)).get())
        return pattern->find(text, from);
    return mTerms->findLiteral(text, term, from);
}

TermMatcher::Scan::Scan(const TermMatcher &matcher)
    : mMatcher(&matcher), mSeen(size_t(matcher.mTerms->automaton->entryCount()), 0)
{
}

const std::vector<int> &TermMatcher::Scan::match(QStringView text)
{
    mFound.clear();
    if (text.isEmpty())
        return mFound;
    const Terms &t = *mMatcher->mTerms;
    if (++mPass == 0) { // wrapped: forget every old pass
        std::fill(mSeen.begin(), mSeen.end(), 0);
        mPass = 1;
    }
    if (t.direct) {
        t.automaton->scan(text, mSeen, mPass, mFound);
        return mFound;
    }
    t.automaton->scan(text, mSeen, mPass, mEntries);
    // The candidates in term order: the terms of the entries found, and the
    // patterns tested on every text; each checked when its rules ask.
    auto entry = mEntries.begin();
    auto always = t.always.begin();
    while (entry != mEntries.end() || always != t.always.end()) {
        int term;
        if (always == t.always.end() ||
            (entry != mEntries.end() && t.entryTerm[size_t(*entry)] < *always))
            term = t.entryTerm[size_t(*entry++)];
        else
            term = *always++;
        if (!t.checked(term) || mMatcher->find(text, term).found())
            mFound.push_back(term);
    }
    return mFound;
}

} // namespace quarrow
