#include "requiredliteral.h"

#include "termautomaton.h"

#include <QRegularExpression>

#include <map>
#include <optional>

namespace quarrow {

namespace {

// Every character of the Basic Multilingual Plane but the surrogates, and
// every one of the plane after it, where the other cased scripts are.
const QString &everyCharacter()
{
    static const QString all = [] {
        QString s;
        for (char32_t c = 1; c < 0x20000; ++c) {
            if (c < 0xD800 || c > 0xDFFF)
                s += QString::fromUcs4(&c, 1);
        }
        return s;
    }();
    return all;
}

// Whether every character that matches `c` case-insensitively folds as `c`.
bool foldsAsTheEngineMatches(QChar c)
{
    const QRegularExpression one(QRegularExpression::escape(QString(c)),
                                 QRegularExpression::CaseInsensitiveOption |
                                     QRegularExpression::UseUnicodePropertiesOption);
    const QString &all = everyCharacter();
    auto it = one.globalMatch(all);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() != 1 ||
            foldCase(all[m.capturedStart()].unicode()) != foldCase(c.unicode()))
            return false;
    }
    return true;
}

bool isAsciiAlnum(QChar c)
{
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

class Extractor
{
public:
    Extractor(QStringView pattern, bool ignoreCase) : p(pattern), mIgnoreCase(ignoreCase) {}

    QString extract()
    {
        if (p.startsWith(u"(*"))
            return {};
        while (i < p.size()) {
            std::optional<QString> literal;
            if (!atom(literal))
                return {};
            // A quantifier after the atom: a character it allows zero times
            // is not required; one required at least once ends the run.
            const int least = quantifier();
            if (!literal) {
                endRun();
            } else if (least < 0) {
                add(*literal);
            } else {
                if (least > 0)
                    add(*literal);
                endRun();
            }
        }
        endRun();
        return best;
    }

private:
    // Reads one atom; `literal` is set for a plain character. False to give up.
    bool atom(std::optional<QString> &literal)
    {
        const QChar c = p[i];
        switch (c.unicode()) {
        case '\\':
            return escape(literal);
        case '[':
            return skipClass();
        case '(':
            return skipGroup();
        case ')':
        case '|':
            return false;
        case '.':
        case '^':
        case '$':
        case '*':
        case '+':
        case '?':
        case '{': // a quantifier where none belongs, or a literal brace: no matter
            ++i;
            return true;
        default:
            break;
        }
        if (c.isHighSurrogate() && i + 1 < p.size() && p[i + 1].isLowSurrogate()) {
            if (!mIgnoreCase)
                literal = p.mid(i, 2).toString();
            i += 2;
            return true;
        }
        if (!c.isSurrogate() && keeps(c))
            literal = QString(c);
        ++i;
        return true;
    }

    bool escape(std::optional<QString> &literal)
    {
        if (i + 1 >= p.size())
            return false;
        const QChar e = p[i + 1];
        i += 2;
        if (!isAsciiAlnum(e)) {
            if (e.isHighSurrogate())
                return false; // an escaped character outside the plane: rare, not worth it
            if (!e.isSurrogate() && keeps(e))
                literal = QString(e);
            return true;
        }
        static const char16_t controls[][2] = {{'t', '\t'}, {'n', '\n'}, {'r', '\r'},
                                               {'f', '\f'}, {'e', 0x1b}, {'a', 0x07}};
        for (const auto &[name, code] : controls) {
            if (e == QChar(name)) {
                literal = QString(QChar(code));
                return true;
            }
        }
        // Character types and assertions: one character each, never literal.
        return QStringView(u"dDwWsShHvVRNbBAzZGKX").contains(e);
    }

    // A character class: up to its closing bracket. A bracket right after
    // "[" or "[^" is a member; so is anything escaped; "[:alpha:]" nests.
    bool skipClass()
    {
        ++i;
        if (i < p.size() && p[i] == QLatin1Char('^'))
            ++i;
        if (i < p.size() && p[i] == QLatin1Char(']'))
            ++i;
        while (i < p.size()) {
            const QChar c = p[i];
            if (c == QLatin1Char('\\')) {
                if (i + 1 < p.size() &&
                    (p[i + 1] == QLatin1Char('Q') || p[i + 1] == QLatin1Char('E')))
                    return false;
                i += 2;
            } else if (c == QLatin1Char('[') && i + 1 < p.size() && p[i + 1] == QLatin1Char(':')) {
                const qsizetype end = p.indexOf(u":]", i + 2);
                if (end < 0)
                    return false;
                i = end + 2;
            } else if (c == QLatin1Char(']')) {
                ++i;
                return true;
            } else {
                ++i;
            }
        }
        return false;
    }

    // A group up to its closing parenthesis, whatever it holds. Only the
    // group kinds that set no option are skipped.
    bool skipGroup()
    {
        if (i + 1 < p.size() && p[i + 1] == QLatin1Char('*'))
            return false;
        if (i + 1 < p.size() && p[i + 1] == QLatin1Char('?')) {
            const QStringView kind = p.mid(i + 2);
            bool known = false;
            for (const char16_t *k : {u":", u"=", u"!", u"<=", u"<!", u">", u"|"})
                known = known || kind.startsWith(k);
            if (!known)
                return false;
        }
        int depth = 0;
        while (i < p.size()) {
            const QChar c = p[i];
            if (c == QLatin1Char('\\')) {
                if (i + 1 < p.size() && p[i + 1] == QLatin1Char('Q'))
                    return false;
                i += 2;
            } else if (c == QLatin1Char('[')) {
                if (!skipClass())
                    return false;
            } else {
                ++i;
                if (c == QLatin1Char('('))
                    ++depth;
                else if (c == QLatin1Char(')') && --depth == 0)
                    return true;
            }
        }
        return false;
    }

    // The quantifier at the position, read past: the least number of times it
    // allows, or -1 when there is none.
    int quantifier()
    {
        if (i >= p.size())
            return -1;
        int least = -1;
        const QChar c = p[i];
        if (c == QLatin1Char('*') || c == QLatin1Char('?')) {
            least = 0;
            ++i;
        } else if (c == QLatin1Char('+')) {
            least = 1;
            ++i;
        } else if (c == QLatin1Char('{')) {
            // {n}, {n,} or {n,m}; anything else is a literal brace.
            qsizetype j = i + 1;
            int n = 0;
            bool digits = false;
            while (j < p.size() && p[j].isDigit() && p[j].unicode() < 0x80) {
                n = std::min(n * 10 + (p[j].unicode() - '0'), 1000000);
                digits = true;
                ++j;
            }
            if (!digits)
                return -1;
            if (j < p.size() && p[j] == QLatin1Char(',')) {
                ++j;
                while (j < p.size() && p[j].isDigit() && p[j].unicode() < 0x80)
                    ++j;
            }
            if (j >= p.size() || p[j] != QLatin1Char('}'))
                return -1;
            i = j + 1;
            least = n;
        } else {
            return -1;
        }
        if (i < p.size() && (p[i] == QLatin1Char('?') || p[i] == QLatin1Char('+')))
            ++i; // lazy or possessive
        return least;
    }

    // Whether the character can stand in the literal under the case mode.
    bool keeps(QChar c)
    {
        if (!mIgnoreCase || (c.unicode() < 0x80 && !c.isLetter()))
            return true;
        const auto known = mKept.find(c.unicode());
        if (known != mKept.end())
            return known->second;
        return mKept[c.unicode()] = foldsAsTheEngineMatches(c);
    }

    void add(const QString &literal) { mRun += literal; }
    void endRun()
    {
        if (mRun.size() > best.size())
            best = mRun;
        mRun.clear();
    }

    QStringView p;
    bool mIgnoreCase;
    qsizetype i = 0;
    QString mRun;
    QString best;
    std::map<char16_t, bool> mKept;
};

} // namespace

QString requiredLiteral(QStringView pattern, bool ignoreCase)
{
    return Extractor(pattern, ignoreCase).extract();
}

} // namespace quarrow
