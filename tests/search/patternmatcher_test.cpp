// Patterns and whole words in the term matcher: which texts match, where the
// first match lies and how long it is, the required literal that gates a
// pattern, and that gate never losing a match the engine alone finds.

#include "search/requiredliteral.h"
#include "search/termmatcher.h"

#include "failure.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

const auto I = CaseMode::IgnoreCase;
const auto E = CaseMode::Exact;

enum Kind { Literal, Pattern, Word, PatternWord }; // Word: a literal term under -w

struct Case
{
    const char *name;
    Kind kind;
    CaseMode mode;
    const char16_t *term;
    const char16_t *text;
    TermMatch first; // {} when the term does not occur
};

QString u16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), text.size());
}

TEST(PatternMatcher, MatchesAndTheirPlaces)
{
    // U+1D41A MATHEMATICAL BOLD SMALL A is a letter beyond the plane; U+1F600 an emoji.
    const Case cases[] = {
        // Patterns, case-insensitive unless -c.
        {"pattern", Pattern, I, u"quarrow\\w+dle", u"x QuarrowNeedle", {2, 13}},
        {"pattern, match case", Pattern, E, u"quarrow\\w+dle", u"x QuarrowNeedle", {}},
        {"no literal", Pattern, I, u"\\d{3}-\\d{4}", u"tel 555-1234", {4, 8}},
        {"\\w holds accented letters", Pattern, I, u"caf\\w", u"un CAFÉ", {3, 4}},
        {"sharp s is one letter", Pattern, I, u"straße", u"STRASSE", {}},
        {"capital sharp s", Pattern, I, u"straße", u"STRA\u1E9EE", {0, 6}},
        {"Greek, final sigma", Pattern, I, u"οδος", u"ΟΔΟΣ", {0, 4}},
        {"Kelvin sign is a k", Pattern, I, u"kelvin", u"\u212Aelvin", {0, 6}},
        {"long s is an s", Pattern, I, u"sun", u"\u017Fun", {0, 3}},
        {"a pair is one character", Pattern, I, u"a.b", u"xa\U0001F600b", {1, 4}},
        {"a lone surrogate is a character", Pattern, I, u"a.b", u"a\xD800\x62", {0, 3}},
        {"empty match", Pattern, I, u"x*", u"abc", {0, 0}},
        {"anchors", Pattern, I, u"^\\d+$", u"12a", {}},
        {"back reference", Pattern, I, u"(\\w)\\1", u"abBa", {1, 2}},
        {"back reference under -w", PatternWord, I, u"(\\w+) \\1", u"the then then", {4, 9}},
        {"literal text is not a pattern", Literal, I, u"a.c", u"abc", {}},
        // Whole words: each occurrence is checked, the first whole one counts.
        {"word after a part", Word, I, u"cat", u"concat CAT.", {7, 3}},
        {"word never whole", Word, I, u"cat", u"cats concat", {}},
        {"underscore joins", Word, I, u"id", u"user_id", {}},
        {"digit joins", Word, I, u"id", u"id2", {}},
        {"accented letter joins", Word, I, u"caf", u"café", {}},
        {"Greek letter joins", Word, I, u"σοφ", u"σοφία", {}},
        {"Greek word", Word, I, u"σοφία", u"η ΣΟΦΊΑ.", {2, 5}},
        {"letter beyond the plane after", Word, I, u"ab", u"ab\U0001D41A", {}},
        {"letter beyond the plane before", Word, I, u"ab", u"\U0001D41Aab", {}},
        {"emoji is no letter", Word, I, u"ab", u"\U0001F600ab\U0001F600", {2, 2}},
        {"lone surrogate is no letter", Word, I, u"ab", u"\xDC00\x61\x62", {1, 2}},
        {"combining mark is no letter", Word, I, u"cafe", u"cafe\u0301", {0, 4}},
        {"word, match case", Word, E, u"Cat", u"cat Cat", {4, 3}},
        {"pattern word", PatternWord, I, u"\\d+", u"a12 345", {4, 3}},
        {"pattern word, another alternative", PatternWord, I, u"ab|abc", u"abc d", {0, 3}},
        {"pattern word in Greek", PatternWord, I, u"σοφ\\w*", u"ΣΟΦΊΑ", {0, 5}},
        {"pattern word, letter beyond the plane", PatternWord, I, u"b", u"\U0001D41Ab", {}},
        {"pattern word, verb in front", PatternWord, I, u"(*UCP)ab", u"ab ab", {0, 2}},
    };
    for (const Case &c : cases) {
        TermRules rules;
        rules.wholeWords = c.kind == Word || c.kind == PatternWord;
        if (c.kind == Pattern || c.kind == PatternWord)
            rules.patterns = {1};
        const QString text = u16(c.text);
        // A literal term beside it that never occurs keeps the check path honest.
        const TermMatcher matcher({QStringLiteral("zzzz"), u16(c.term)}, c.mode, rules);
        TermMatcher::Scan scan(matcher);
        EXPECT_EQ(matcher.find(text, 1), c.first) << c.name;
        EXPECT_EQ(scan.match(text), c.first.found() ? std::vector<int>{1} : std::vector<int>{})
            << c.name;
    }
}

TEST(PatternMatcher, FindGoesOnFromAPlaceWithTheTextBeforeAsContext)
{
    TermRules rules{{1}, true};
    const TermMatcher matcher({QStringLiteral("ab"), QStringLiteral("b\\w")}, I, rules);
    const QString text = QStringLiteral("ab xabc ab bc");
    EXPECT_EQ(matcher.find(text, 0, 1), (TermMatch{8, 2}));
    // "bc" at 5 follows "a": no whole word, even searched from there.
    EXPECT_EQ(matcher.find(text, 1, 5), (TermMatch{11, 2}));
    EXPECT_EQ(matcher.find(text, 1, 12), TermMatch{});
}

TEST(PatternMatcher, TermsKeepTheirOrderAndMixFreely)
{
    const TermMatcher matcher({QStringLiteral("b+"), QStringLiteral("a"), QStringLiteral("\\d"),
                               QStringLiteral("b+"), QStringLiteral("c")},
                              I, TermRules{{0, 2}, false});
    TermMatcher::Scan scan(matcher);
    EXPECT_EQ(scan.match(QStringLiteral("1 b+ c")), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(scan.match(QStringLiteral("bb a")), (std::vector<int>{0, 1}));
    EXPECT_TRUE(scan.match(QString()).empty());
}

TEST(PatternMatcher, ABadPatternIsNamedWithItsPlace)
{
    const auto error = PatternTerm::check(QStringLiteral("a(b"), false);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QStringLiteral("missing closing parenthesis"));
    EXPECT_EQ(error->offset, 3);
    EXPECT_FALSE(PatternTerm::check(QStringLiteral("(a)\\1"), false));
    EXPECT_TRUE(PatternTerm::check(QStringLiteral("(a)\\2"), false)) << "no second group";
    EXPECT_FALSE(PatternTerm::check(QStringLiteral("(?<n>a)\\k<n>"), false));
    EXPECT_TRUE(PatternTerm::check(QStringLiteral("(?x)a # note"), true));
    try {
        TermMatcher({QStringLiteral("[a")}, I, TermRules{{0}, false});
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError &e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("\"[a\"")))
            << e.description().toStdString();
    }
}

TEST(PatternMatcher, RequiredLiterals)
{
    struct Literal
    {
        const char *pattern;
        const char *literal;
    };
    const Literal cases[] = {
        {"quarrow\\w+dle", "quarrow"},
        {"\\d{3}-\\d{4}", "-"},
        {"abc?d", "ab"},
        {"ab+cd", "ab"},
        {"a{0}bc", "bc"},
        {"x(?:yz)+longer", "longer"},
        {"[]a(]bc(?=q)", "bc"},
        {"a\\.b\\tc", "a.b\tc"},
        {"(a|b)cd", "cd"},
        {"{x}", "x}"},
        {"ab|cd", ""},
        {"(?i)abc", ""},
        {"(?<n>ab)", ""},
        {"\\Qa.b\\E", ""},
        {"(*UCP)abc", ""},
        {"\\x41bc", ""},
        {"[ab", ""},
    };
    for (const Literal &c : cases)
        EXPECT_EQ(requiredLiteral(QString::fromUtf8(c.pattern), false),
                  QString::fromUtf8(c.literal))
            << c.pattern;
    // Ignoring case, only characters whose every case-insensitive match folds alike.
    EXPECT_EQ(requiredLiteral(QStringLiteral("kelvin"), true), QStringLiteral("kelvin"));
    EXPECT_EQ(requiredLiteral(u16(u"ab\U0001F600cd"), false), u16(u"ab\U0001F600cd"));
    EXPECT_EQ(requiredLiteral(u16(u"ab\U00010428cd"), true), QStringLiteral("ab"));
}

// The required literal only ever saves work: over random patterns and texts
// built from letters with tricky case partners, the matcher finds exactly
// what the regular expression alone finds.
TEST(PatternMatcher, TheLiteralGateNeverLosesAMatch)
{
    QRandomGenerator random(11);
    QStringList letters;
    for (char32_t c :
         u16(u"abkKsS\u212A\u017F\u00DF\u1E9E\u03C3\u03C2\u03A3\u0130\u0131iI\u00B5\u03BC"
             u"\U00010428\U00010400 1_")
             .toUcs4())
        letters.append(QString::fromUcs4(&c, 1));
    const QStringList atoms = {
        QStringLiteral("."),        QStringLiteral("\\w"), QStringLiteral("[ab]"),
        QStringLiteral("(?:ab|k)"), QStringLiteral("\\b"), QStringLiteral("^"),
        QStringLiteral("$"),        QStringLiteral("\\."), QStringLiteral("\\s")};
    const QStringList quantifiers = {QString(),
                                     QString(),
                                     QString(),
                                     QStringLiteral("?"),
                                     QStringLiteral("+"),
                                     QStringLiteral("*"),
                                     QStringLiteral("{2}")};
    auto letter = [&] { return letters.at(random.bounded(letters.size())); };
    int gated = 0;
    for (int round = 0; round < 400; ++round) {
        QString pattern;
        const int pieces = 1 + random.bounded(6);
        for (int p = 0; p < pieces; ++p) {
            pattern += random.bounded(3) ? letter() : atoms.at(random.bounded(atoms.size()));
            pattern += quantifiers.at(random.bounded(quantifiers.size()));
        }
        if (random.bounded(10) == 0)
            pattern += QStringLiteral("|") + letter();
        for (CaseMode mode : {I, E}) {
            if (PatternTerm::check(pattern, false))
                continue;
            QRegularExpression::PatternOptions options =
                QRegularExpression::UseUnicodePropertiesOption;
            if (mode == I)
                options |= QRegularExpression::CaseInsensitiveOption;
            const QRegularExpression alone(pattern, options);
            const TermMatcher matcher({pattern}, mode, TermRules{{0}, false});
            gated += !matcher.requiredText(0).isEmpty();
            TermMatcher::Scan scan(matcher);
            for (int t = 0; t < 30; ++t) {
                QString text;
                const int length = 1 + random.bounded(12);
                for (int i = 0; i < length; ++i)
                    text += letter();
                ASSERT_EQ(!scan.match(text).empty(), alone.match(text).hasMatch())
                    << pattern.toStdString() << " in " << text.toStdString();
            }
        }
    }
    EXPECT_GT(gated, 200) << "too few patterns had a literal to test the gate";
}

} // namespace
} // namespace quarrow
