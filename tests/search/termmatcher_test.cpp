/*
 * Checks a matcher that takes a term list, a case mode and a byte budget for full transition rows,
 * and reports which terms occur in a text. A TermMatcher is built once, and a Scan made from it
 * answers match() with the indexes of the terms found, in term order. find() gives one term's
 * first occurrence as a start and a length. Results are compared with fixed cases and with
 * QString::contains over random and very large term lists, each under every layout in kLayouts, so
 * the full-row and compact tables must agree. The last two tests cover a list of every UTF-16 code
 * unit and memory running out while the matcher is built.
 */
#include "search/termmatcher.h"

#include "failure.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>

namespace quarrow {
namespace {

// Room for full transition rows: the default (small lists fit whole), none
// (only the start state has a row) and a little (a few shallow states).
constexpr size_t kLayouts[] = {TermMatcher::kDenseTableBytes, 0, 64};

// The process's address space in use, from /proc.
size_t virtualMemoryBytes()
{
    // Returns 0 when the file cannot be opened or has no VmSize line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line reads like "VmSize:  204800 kB": mid(7) drops the 7-character label, trimmed()
        // drops the padding, and the first space-separated token is the size in kB. So 204800
        // becomes 204800 * 1024 = 209715200 bytes.
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toULongLong() * 1024;
    }
    return 0;
}

// Builds a matcher and a single Scan over it for one text. The layout argument defaults to the
// matcher's own budget, so small lists get full rows unless another budget is given.
std::vector<int> found(const QStringList &terms, CaseMode mode, const QString &text,
                       size_t denseTableBytes = TermMatcher::kDenseTableBytes)
{
    TermMatcher matcher(terms, mode, denseTableBytes);
    TermMatcher::Scan scan(matcher);
    return scan.match(text);
}

// The terms that a plain search finds in the text, in term order.
std::vector<int> plainSearch(const QStringList &terms, CaseMode mode, const QString &text)
{
    const Qt::CaseSensitivity cs =
        mode == CaseMode::Exact ? Qt::CaseSensitive : Qt::CaseInsensitive;
    std::vector<int> expected;
    for (int i = 0; i < terms.size(); ++i) {
        // Empty text finds nothing, not even the empty term, which mirrors the matcher's rule
        // checked by the "empty text matches nothing" case.
        if (!text.isEmpty() && text.contains(terms[i], cs))
            expected.push_back(i);
    }
    return expected;
}

// One fixed check: the terms, the case mode, the text, and the term indexes expected in ascending
// order.
struct Case
{
    const char *name;
    QStringList terms;
    CaseMode mode;
    QString text;
    std::vector<int> expected;
};

TEST(TermMatcher, MatchingRules)
{
    const auto I = CaseMode::IgnoreCase;
    const auto E = CaseMode::Exact;
    // Ignore case must follow Unicode case rules beyond ASCII: final and medial sigma, Turkish
    // dotted and dotless I, and Cyrillic. Star and question mark are plain characters, not
    // wildcards. The emoji cases require a term to match whole surrogate pairs, since 😀 and 😁
    // share their first UTF-16 unit.
    const Case cases[] = {
        {"ignore case", {QStringLiteral("ab")}, I, QStringLiteral("xAbx"), {0}},
        {"match case", {QStringLiteral("ab")}, E, QStringLiteral("xAbx"), {}},
        {"number text", {QStringLiteral("1")}, I, QStringLiteral("10"), {0}},
        {"zero is tested", {QStringLiteral("0")}, I, QStringLiteral("0"), {0}},
        {"star is literal", {QStringLiteral("a*c")}, I, QStringLiteral("abc"), {}},
        {"star matches itself", {QStringLiteral("a*c")}, I, QStringLiteral("xa*cx"), {0}},
        {"question mark literal", {QStringLiteral("a?")}, I, QStringLiteral("ab"), {}},
        {"spaces count", {QStringLiteral(" pie")}, I, QStringLiteral("applepie"), {}},
        {"terms in list order",
         {QStringLiteral("pie"), QStringLiteral("apple")},
         I,
         QStringLiteral("apple pie"),
         {0, 1}},
        {"duplicates kept",
         {QStringLiteral("apple"), QStringLiteral("APPLE")},
         I,
         QStringLiteral("Apple"),
         {0, 1}},
        {"duplicates under match case",
         {QStringLiteral("apple"), QStringLiteral("APPLE")},
         E,
         QStringLiteral("Apple"),
         {}},
        {"empty term matches non-empty text",
         {QString(), QStringLiteral("zz")},
         I,
         QStringLiteral("x"),
         {0}},
        {"empty text matches nothing", {QString()}, I, QString(), {}},
        {"overlapping terms",
         {QStringLiteral("she"), QStringLiteral("he"), QStringLiteral("hers")},
         I,
         QStringLiteral("ushers"),
         {0, 1, 2}},
        {"term longer than text", {QStringLiteral("abcdef")}, I, QStringLiteral("abc"), {}},
        {"German umlaut", {QStringLiteral("ä")}, I, QStringLiteral("MÄRZ"), {0}},
        {"final sigma", {QStringLiteral("ΟΔΟΣ")}, I, QStringLiteral("οδος"), {0}},
        {"sigma forms", {QStringLiteral("σ")}, I, QStringLiteral("ΟΔΟΣ"), {0}},
        {"Cyrillic", {QStringLiteral("москва")}, I, QStringLiteral("Город МОСКВА"), {0}},
        {"Cyrillic exact", {QStringLiteral("москва")}, E, QStringLiteral("МОСКВА"), {}},
        {"Turkish dotted capital",
         {QStringLiteral("istanbul")},
         I,
         QStringLiteral("İSTANBUL"),
         {0}},
        {"Turkish dotless", {QStringLiteral("ı")}, I, QStringLiteral("I"), {0}},
        {"emoji", {QStringLiteral("🙏")}, I, QStringLiteral("a🙏a"), {0}},
        {"half an emoji does not match another", {QStringLiteral("😀")}, I, QStringLiteral("😁"), {}},
        {"CJK", {QStringLiteral("東京")}, I, QStringLiteral("東京都"), {0}},
    };
    // Every case runs under each of the three layouts, and a failure names the case and the budget
    // it ran with.
    for (size_t layout : kLayouts) {
        for (const Case &c : cases)
            EXPECT_EQ(found(c.terms, c.mode, c.text, layout), c.expected)
                << c.name << ", " << layout;
    }
}

TEST(TermMatcher, FindGivesTheFirstOccurrenceUnderTheCaseMode)
{
    // Term 0 is "ab" and term 1 is the empty term; find's second argument picks the term.
    TermMatcher matcher({QStringLiteral("ab"), QString()}, CaseMode::IgnoreCase);
    // Ignoring case, "AB" is found at position 2 with length 2.
    EXPECT_EQ(matcher.find(QStringLiteral("xxAByab"), 0), (TermMatch{2, 2}));
    // With a third argument of 3, the occurrence at 2 is passed over and the next one, "ab" at 5,
    // is given.
    EXPECT_EQ(matcher.find(QStringLiteral("xxAByab"), 0, 3), (TermMatch{5, 2}));
    // A term that does not occur gives a default TermMatch.
    EXPECT_EQ(matcher.find(QStringLiteral("xx"), 0), TermMatch{});
    // The empty term occurs at 0 with length 0 in non-empty text, but not in empty text, as the
    // next line checks.
    EXPECT_EQ(matcher.find(QStringLiteral("xx"), 1), (TermMatch{0, 0}));
    EXPECT_EQ(matcher.find(QString(), 1), TermMatch{});
    TermMatcher exact({QStringLiteral("ab")}, CaseMode::Exact);
    // Under Exact, "AB" no longer counts, so the first occurrence is the lowercase one at 5.
    EXPECT_EQ(exact.find(QStringLiteral("xxAByab"), 0), (TermMatch{5, 2}));
}

// The automaton must agree with a plain search for every term, whatever the
// overlap between terms and however it is laid out; random short terms over a
// small alphabet make many shared prefixes and suffixes.
TEST(TermMatcher, AgreesWithPlainSearchOnRandomTerms)
{
    // A fixed seed makes every round the same from run to run, so a failing text can be
    // reproduced.
    QRandomGenerator random(42);
    // Each word is 1 to maxLength characters drawn from a, b, A, B, ä and Ä, so case folding of
    // both ASCII and Latin-1 letters makes terms collide.
    auto word = [&](int maxLength) {
        QString w;
        const int n = static_cast<int>(random.bounded(maxLength)) + 1;
        for (int i = 0; i < n; ++i)
            w.append(QChar(u"abAB\u00e4\u00c4"[random.bounded(6)]));
        return w;
    };
    // 50 rounds of 40 terms of up to 4 characters, each checked under both modes and all three
    // layouts on 20 texts of up to 30 characters.
    for (int round = 0; round < 50; ++round) {
        QStringList terms;
        for (int i = 0; i < 40; ++i)
            terms.append(word(4));
        for (CaseMode mode : {CaseMode::Exact, CaseMode::IgnoreCase}) {
            for (size_t layout : kLayouts) {
                // One matcher and one Scan serve all 20 texts, so each match() call must give the
                // answer a fresh scan would.
                TermMatcher matcher(terms, mode, layout);
                TermMatcher::Scan scan(matcher);
                for (int t = 0; t < 20; ++t) {
                    const QString text = word(30);
                    ASSERT_EQ(scan.match(text), plainSearch(terms, mode, text))
                        << text.toStdString() << ", " << layout;
                }
            }
        }
    }
}

TEST(TermMatcher, SmallListsGetFullRowsAndLargeOnesACompactForm)
{
    // Two short terms fit the default budget, so every state has a full row.
    const QStringList few = {QStringLiteral("apple"), QStringLiteral("pie")};
    EXPECT_EQ(TermMatcher(few, CaseMode::IgnoreCase).denseStateCount(),
              TermMatcher(few, CaseMode::IgnoreCase).stateCount());
    // With no budget, only the start state has a row.
    EXPECT_EQ(TermMatcher(few, CaseMode::IgnoreCase, 0).denseStateCount(), 1);
    // A budget of 64 bytes covers some shallow states but not all of them.
    const TermMatcher some(few, CaseMode::IgnoreCase, 64);
    EXPECT_GT(some.denseStateCount(), 1);
    EXPECT_LT(some.denseStateCount(), some.stateCount());
}

// 100,000 terms of thousands of distinct characters (CJK, and a mix of
// scripts with letters outside the Basic Multilingual Plane) are found as a
// plain search finds them.
TEST(TermMatcher, LargeListsOfAnyScript)
{
    QRandomGenerator random(7);
    // Returns length characters picked uniformly from first to first + count - 1. fromUcs4 writes
    // those above U+FFFF as surrogate pairs, so a word's length in code units can exceed its
    // character count.
    auto from = [&](char32_t first, int count, int length) {
        QString w;
        for (int i = 0; i < length; ++i) {
            const char32_t c = first + random.bounded(count);
            w.append(QString::fromUcs4(&c, 1));
        }
        return w;
    };
    // Each CJK word is 2 to 5 ideographs from a range of 20900 code points.
    auto cjk = [&] { return from(U'\u4E00', 20900, 2 + random.bounded(4)); };
    auto mixed = [&] {
        // There are five kinds of word: lowercase Latin, Cyrillic from U+0410 over 64 code points,
        // Hangul syllables, emoji above U+FFFF, and CJK followed by two capital Latin letters.
        switch (random.bounded(5)) {
        case 0:
            return from(U'a', 26, 4 + random.bounded(5));
        case 1:
            return from(U'\u0410', 64, 3 + random.bounded(5)); // Cyrillic, both cases
        case 2:
            return from(U'\uAC00', 11172, 2 + random.bounded(3));
        case 3:
            return from(U'\U0001F600', 80, 1 + random.bounded(2));
        default:
            return cjk() + from(U'A', 26, 2);
        }
    };
    // Each generator makes its own list of 100,000 terms and runs its own checks.
    for (auto make : {std::function<QString()>(cjk), std::function<QString()>(mixed)}) {
        QStringList terms;
        for (int i = 0; i < 100000; ++i)
            terms.append(make());
        const TermMatcher matcher(terms, CaseMode::IgnoreCase);
        // The test requires that, with this many distinct characters, some states use the compact
        // form under the default budget.
        EXPECT_LT(matcher.denseStateCount(), matcher.stateCount());
        TermMatcher::Scan scan(matcher);
        for (int t = 0; t < 20; ++t) {
            // Texts holding some of the terms, in another case, among other words.
            QString text;
            // Words 0, 3, 6 and 9 are existing terms in upper case and the rest are fresh words,
            // each followed by a space. Upper-casing leaves CJK and Hangul unchanged but changes
            // Latin and Cyrillic, which ignore case must undo.
            for (int w = 0; w < 10; ++w)
                text += (w % 3 ? make() : terms[random.bounded(terms.size())].toUpper()) +
                        QLatin1Char(' ');
            ASSERT_EQ(scan.match(text), plainSearch(terms, CaseMode::IgnoreCase, text));
        }
    }
}

// When the terms hold every code unit, no unit is left over for "in no term".
TEST(TermMatcher, EveryCodeUnitInTheTerms)
{
    // These are 65,536 one-unit terms, so term index u is code unit u, including 0 and every lone
    // surrogate.
    QStringList terms;
    for (uint32_t u = 0; u < 0x10000; ++u)
        terms.append(QString(QChar(static_cast<char16_t>(u))));
    // The text holds a, U+FFFF and z, so the terms found are 97, 122 and 65535, listed in term
    // order rather than text order.
    const QString text = QStringLiteral("a\uffffz");
    EXPECT_EQ(found(terms, CaseMode::Exact, text), (std::vector<int>{'a', 'z', 0xffff}));
    // The same check with no budget for full rows, where only the start state has one.
    EXPECT_EQ(found(terms, CaseMode::Exact, text, 0), (std::vector<int>{'a', 'z', 0xffff}));
}

// Memory running out while the automaton is built is a failure the caller can
// report, not the end of the process. The child process gets a little more
// address space than it uses and asks for a table of a gigabyte.
TEST(TermMatcherDeathTest, RunningOutOfMemoryIsARuntimeError)
{
    // The threadsafe style starts the child by running the test binary afresh rather than forking
    // the current process as it is.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QStringList terms;
    // 20,000 distinct two-character terms, each an ideograph followed by x.
    for (int i = 0; i < 20000; ++i)
        terms.append(QString(QChar(static_cast<char16_t>(0x4E00 + i))) + QStringLiteral("x"));
    // In the child, the soft address-space limit is set to the space in use plus 256 MiB (256 <<
    // 20 bytes), far below the gigabyte the matcher is then given as its budget.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = virtualMemoryBytes() + (size_t(256) << 20);
            setrlimit(RLIMIT_AS, &limit);
            try {
                // The budget is 1 << 30 bytes, that is 1 GiB.
                TermMatcher matcher(terms, CaseMode::Exact, size_t(1) << 30);
            } catch (const RuntimeError &e) {
                // Only a RuntimeError leads to exit code 0, and its description is what the parent
                // matches against "20000 terms", so the message must name the term count. Building
                // without an error exits with 1.
                std::fprintf(stderr, "%s", qPrintable(e.description()));
                std::exit(0);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "20000 terms");
}

} // namespace
} // namespace quarrow
