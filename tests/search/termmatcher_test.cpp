#include "search/termmatcher.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

std::vector<int> found(const QStringList &terms, CaseMode mode, const QString &text)
{
    TermMatcher matcher(terms, mode);
    TermMatcher::Scan scan(matcher);
    return scan.match(text);
}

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
    for (const Case &c : cases)
        EXPECT_EQ(found(c.terms, c.mode, c.text), c.expected) << c.name;
}

TEST(TermMatcher, IndexOfFindsTheFirstOccurrenceUnderTheCaseMode)
{
    TermMatcher matcher({QStringLiteral("ab"), QString()}, CaseMode::IgnoreCase);
    EXPECT_EQ(matcher.indexOf(QStringLiteral("xxAByab"), 0), 2);
    EXPECT_EQ(matcher.indexOf(QStringLiteral("xx"), 0), -1);
    EXPECT_EQ(matcher.indexOf(QStringLiteral("xx"), 1), 0);
    TermMatcher exact({QStringLiteral("ab")}, CaseMode::Exact);
    EXPECT_EQ(exact.indexOf(QStringLiteral("xxAByab"), 0), 5);
}

// The automaton must agree with a plain search for every term, whatever the
// overlap between terms; random short terms over a small alphabet make many
// shared prefixes and suffixes.
TEST(TermMatcher, AgreesWithPlainSearchOnRandomTerms)
{
    QRandomGenerator random(42);
    auto word = [&](int maxLength) {
        QString w;
        const int n = static_cast<int>(random.bounded(maxLength)) + 1;
        for (int i = 0; i < n; ++i)
            w.append(QChar(u"abAB\u00e4\u00c4"[random.bounded(6)]));
        return w;
    };
    for (int round = 0; round < 50; ++round) {
        QStringList terms;
        for (int i = 0; i < 40; ++i)
            terms.append(word(4));
        for (CaseMode mode : {CaseMode::Exact, CaseMode::IgnoreCase}) {
            TermMatcher matcher(terms, mode);
            TermMatcher::Scan scan(matcher);
            for (int t = 0; t < 20; ++t) {
                const QString text = word(30);
                std::vector<int> expected;
                const Qt::CaseSensitivity cs =
                    mode == CaseMode::Exact ? Qt::CaseSensitive : Qt::CaseInsensitive;
                for (int i = 0; i < terms.size(); ++i) {
                    if (text.contains(terms[i], cs))
                        expected.push_back(i);
                }
                ASSERT_EQ(scan.match(text), expected) << text.toStdString();
            }
        }
    }
}

} // namespace
} // namespace quarrow
