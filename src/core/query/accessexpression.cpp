#include "accessexpression.h"

#include "accessfunctions.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <vector>

namespace quarrow {

namespace {

struct Token
{
    enum Kind { End, Number, String, Date, Name, Bracketed, Symbol } kind = End;
    QString text;
    qsizetype start = 0; // where it begins in the expression
};

const QDate kDayZero(1899, 12, 30);

// "#1/2/2003 10:00 PM#", "#2003-01-02#" or "#12:30#" as days since 12/30/1899.
double dateLiteral(const QString &literal)
{
    const QString text = literal.simplified();
    QString datePart = text;
    QString timePart;
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space > 0) {
        datePart = text.left(space);
        timePart = text.mid(space + 1);
    } else if (text.contains(QLatin1Char(':'))) {
        datePart.clear();
        timePart = text;
    }
    QDate date = kDayZero;
    if (!datePart.isEmpty()) {
        const bool iso = datePart.contains(QLatin1Char('-'));
        const QStringList parts = datePart.split(iso ? QLatin1Char('-') : QLatin1Char('/'));
        if (parts.size() != 3)
            throw QueryError(QStringLiteral("The date #%1# is not a date Access reads.").arg(literal));
        int y = parts[iso ? 0 : 2].toInt();
        const int m = parts[iso ? 1 : 0].toInt();
        const int d = parts[iso ? 2 : 1].toInt();
        if (parts[iso ? 0 : 2].size() <= 2)
            y += y < 30 ? 2000 : 1900;
        date = QDate(y, m, d);
        if (!date.isValid())
            throw QueryError(QStringLiteral("The date #%1# is not a date Access reads.").arg(literal));
    }
    double seconds = 0;
    if (!timePart.isEmpty()) {
        QString t = timePart.toUpper();
        const bool pm = t.endsWith(QLatin1String("PM"));
        const bool am = t.endsWith(QLatin1String("AM"));
        if (pm || am)
            t = t.left(t.size() - 2).trimmed();
        const QStringList hms = t.split(QLatin1Char(':'));
        int h = hms.value(0).toInt();
        if (pm && h < 12)
            h += 12;
        if (am && h == 12)
            h = 0;
        seconds = h * 3600 + hms.value(1).toInt() * 60 + hms.value(2).toInt();
    }
    // Before day 0 the time still runs forward from its day's start.
    const double day = double(kDayZero.daysTo(date));
    return day < 0 ? day - seconds / 86400.0 : day + seconds / 86400.0;
}

class Lexer
{
public:
    explicit Lexer(const QString &text) : mText(text) {}

    std::vector<Token> tokens()
    {
        std::vector<Token> out;
        while (true) {
            skipSpace();
            if (mPos >= mText.size())
                break;
            const qsizetype start = mPos;
            out.push_back(next());
            out.back().start = start;
        }
        out.push_back(Token{Token::End, {}, mText.size()});
        return out;
    }

private:
    void skipSpace()
    {
        while (mPos < mText.size() && mText[mPos].isSpace())
            ++mPos;
    }

    Token next()
    {
        const QChar c = mText[mPos];
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            return quoted(c);
        if (c == QLatin1Char('#'))
            return Token{Token::Date, until(QLatin1Char('#'), QStringLiteral("date"))};
        if (c == QLatin1Char('['))
            return Token{Token::Bracketed, until(QLatin1Char(']'), QStringLiteral("name"))};
        if (c.isDigit() || (c == QLatin1Char('.') && mPos + 1 < mText.size() && mText[mPos + 1].isDigit())) {
            const qsizetype start = mPos;
            while (mPos < mText.size() && (mText[mPos].isDigit() || mText[mPos] == QLatin1Char('.')))
                ++mPos;
            if (mPos < mText.size() && (mText[mPos] == QLatin1Char('E') || mText[mPos] == QLatin1Char('e'))) {
                ++mPos;
                if (mPos < mText.size() && (mText[mPos] == QLatin1Char('+') || mText[mPos] == QLatin1Char('-')))
                    ++mPos;
                while (mPos < mText.size() && mText[mPos].isDigit())
                    ++mPos;
            }
            return Token{Token::Number, mText.mid(start, mPos - start)};
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = mPos;
            while (mPos < mText.size() && (mText[mPos].isLetterOrNumber() || mText[mPos] == QLatin1Char('_')))
                ++mPos;
            if (mPos < mText.size() && mText[mPos] == QLatin1Char('$')) // Left$, Format$: the text-only forms
                ++mPos;
            return Token{Token::Name, mText.mid(start, mPos - start)};
        }
        static const QString pairs[] = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
        for (const QString &p : pairs) {
            if (QStringView(mText).mid(mPos, 2) == p) {
                mPos += 2;
                return Token{Token::Symbol, p};
            }
        }
        ++mPos;
        return Token{Token::Symbol, QString(c)};
    }

    QString until(QChar close, const QString &what)
    {
        const qsizetype end = mText.indexOf(close, mPos + 1);
        if (end < 0)
            throw QueryError(QStringLiteral("A %1 in the expression is not closed.").arg(what));
        const QString inner = mText.mid(mPos + 1, end - mPos - 1);
        mPos = end + 1;
        return inner;
    }

    Token quoted(QChar quote)
    {
        QString value;
        ++mPos;
        while (true) {
            if (mPos >= mText.size())
                throw QueryError(QStringLiteral("A text literal in the expression is not closed."));
            if (mText[mPos] == quote) {
                if (mPos + 1 < mText.size() && mText[mPos + 1] == quote) {
                    value += quote;
                    mPos += 2;
                    continue;
                }
                ++mPos;
                return Token{Token::String, value};
            }
            value += mText[mPos++];
        }
    }

    const QString &mText;
    qsizetype mPos = 0;
};

QString quoteIdentifier(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString quoteString(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

using MaybeType = std::optional<JetType>;

// A translated expression: a value, or an SQLite truth (1, 0 or Null) that
// becomes Access's -1 or 0 where it is used as a value.
struct Expr
{
    QString sql;
    bool boolean = false;
    bool column = false; // a plain column reference (compared under its own collation)
    MaybeType type{};    // the Jet type of its values, where clear
    bool null = false;   // the literal Null

    QString value() const { return boolean ? QStringLiteral("(-(%1))").arg(sql) : sql; }
    QString condition() const { return boolean ? sql : QStringLiteral("jet_truth(%1)").arg(sql); }
};

// A comparison or another test: Access gives it as a number, -1 for true
// and 0 for false.
Expr boolean(const QString &sql)
{
    return Expr{sql, true, false, {}};
}

Expr value(const QString &sql, MaybeType type = {})
{
    return Expr{sql, false, false, type};
}

bool isWhole(MaybeType t)
{
    return t == JetType::Byte || t == JetType::Integer || t == JetType::Long || t == JetType::BigInt;
}

bool isNumber(MaybeType t)
{
    return isWhole(t) || t == JetType::Single || t == JetType::Double || t == JetType::Numeric;
}

// The type of a value that is one of several (IIf's, Nz's, Switch's and
// Choose's): theirs when all agree; a Null fits any.
MaybeType commonType(const std::vector<const Expr *> &choices)
{
    MaybeType common;
    bool first = true;
    for (const Expr *e : choices) {
        if (e->null)
            continue;
        if (!first && e->type != common)
            return {};
        common = e->type;
        first = false;
    }
    return common;
}

// a + b or a - b: a date moved by a number of days stays a date; two dates
// apart are a number of days; Currency with Currency or a whole number stays
// Currency.
MaybeType sumType(MaybeType a, MaybeType b, bool plus)
{
    if (a == JetType::DateTime && isNumber(b))
        return JetType::DateTime;
    if (plus && isNumber(a) && b == JetType::DateTime)
        return JetType::DateTime;
    if (!plus && a == JetType::DateTime && b == JetType::DateTime)
        return JetType::Double;
    if ((a == JetType::Currency && (b == JetType::Currency || isWhole(b))) || (isWhole(a) && b == JetType::Currency))
        return JetType::Currency;
    return {};
}

// The type a function's values take, by its rule, from its arguments.
MaybeType resultType(const AccessFunction &f, const std::vector<Expr> &args)
{
    const MaybeType first = args.empty() ? MaybeType{} : args[0].type;
    std::vector<const Expr *> choices;
    switch (f.result) {
    case ResultRule::Open:
        return {};
    case ResultRule::Fixed:
        return f.type;
    case ResultRule::KeepsDateOrCurrency:
        return first == JetType::DateTime || first == JetType::Currency ? first : MaybeType();
    case ResultRule::KeepsCurrency:
    case ResultRule::CurrencySum:
        return first == JetType::Currency ? first : MaybeType();
    case ResultRule::FirstArgument:
        return first;
    case ResultRule::AllArguments:
    case ResultRule::AfterFirst:
    case ResultRule::EverySecond: {
        const size_t from = f.result == ResultRule::AllArguments ? 0 : 1;
        const size_t step = f.result == ResultRule::EverySecond ? 2 : 1;
        for (size_t i = from; i < args.size(); i += step)
            choices.push_back(&args[i]);
        return commonType(choices);
    }
    }
    return {};
}

class Parser
{
public:
    Parser(const QString &text, const TranslationContext &context)
        : mText(text), mTokens(Lexer(text).tokens()), mContext(context),
          mDepth(context.nesting ? *context.nesting : mOwnDepth)
    {
    }

    Expr parseAll()
    {
        Expr out = parseOr();
        if (peek().kind != Token::End)
            throw QueryError(QStringLiteral("Syntax error in the expression near \"%1\".").arg(peek().text));
        return out;
    }

private:
    const Token &peek(int ahead = 0) const
    {
        const size_t i = std::min(mPos + size_t(ahead), mTokens.size() - 1);
        return mTokens[i];
    }
    bool isWord(const char *word, int ahead = 0) const
    {
        const Token &t = peek(ahead);
        return t.kind == Token::Name && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char *symbol) const
    {
        return peek().kind == Token::Symbol && peek().text == QLatin1String(symbol);
    }
    Token take() { return mTokens[std::min(mPos++, mTokens.size() - 1)]; }
    void expectSymbol(const char *symbol)
    {
        if (!isSymbol(symbol))
            throw QueryError(QStringLiteral("Syntax error in the expression: \"%1\" expected.").arg(QLatin1String(symbol)));
        take();
    }

    // Each level of parentheses, of a call's arguments, of Not or of a sign
    // is a few frames of this parser's recursion, and a subquery's
    // translation parses its own expressions further down the same stack:
    // past this many levels (counted across the subqueries of a statement
    // through the context's `nesting`), the expression is refused rather than
    // left to overflow the stack.
    static constexpr int kDeepest = 200;
    class Nesting
    {
    public:
        explicit Nesting(Parser &parser) : mParser(parser)
        {
            if (++mParser.mDepth > kDeepest) {
                --mParser.mDepth;
                throw QueryError(QStringLiteral("Expression too complex in query expression '%1'.").arg(mParser.mText));
            }
        }
        ~Nesting() { --mParser.mDepth; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        Parser &mParser;
    };

    Expr parseOr()
    {
        const Nesting nesting(*this);
        Expr left = parseAnd();
        while (isWord("or") || isWord("xor")) {
            const bool isXor = isWord("xor");
            take();
            const Expr right = parseAnd();
            left = logical(QStringLiteral("((%1) %2 (%3))")
                               .arg(left.condition(), isXor ? QStringLiteral("<>") : QStringLiteral("OR"), right.condition()),
                           {&left, &right});
        }
        return left;
    }
    Expr parseAnd()
    {
        Expr left = parseNot();
        while (isWord("and")) {
            take();
            const Expr right = parseNot();
            left = logical(QStringLiteral("(%1 AND %2)").arg(left.condition(), right.condition()), {&left, &right});
        }
        return left;
    }
    Expr parseNot()
    {
        if (isWord("not")) {
            take();
            const Nesting nesting(*this);
            const Expr operand = parseNot();
            return logical(QStringLiteral("(NOT %1)").arg(operand.condition()), {&operand});
        }
        return parseComparison();
    }
    // Not, And, Or, Xor: Yes/No when their operands are; otherwise Access
    // may take them bit by bit, and the type is left open.
    static Expr logical(const QString &sql, std::initializer_list<const Expr *> operands)
    {
        Expr out = boolean(sql);
        out.type = JetType::Boolean;
        for (const Expr *e : operands) {
            if (e->type != JetType::Boolean)
                out.type.reset();
        }
        return out;
    }
    // Text compares without regard to case: a column carries that collation
    // itself; otherwise the left side is given it.
    static QString collated(const Expr &left, const Expr &right)
    {
        if (left.column || right.column)
            return left.value();
        return QStringLiteral("%1 COLLATE JET").arg(left.value());
    }
    Expr parseComparison()
    {
        Expr left = parseConcat();
        while (true) {
            const bool negated = isWord("not") && (isWord("like", 1) || isWord("between", 1) || isWord("in", 1));
            if (negated)
                take();
            const QString no = negated ? QStringLiteral("NOT ") : QString();
            if (peek().kind == Token::Symbol &&
                (isSymbol("=") || isSymbol("<>") || isSymbol("<") || isSymbol(">") || isSymbol("<=") || isSymbol(">="))) {
                const QString op = take().text;
                const Expr right = parseConcat();
                left = boolean(QStringLiteral("(%1 %2 %3)").arg(collated(left, right), op, right.value()));
            } else if (isWord("like")) {
                take();
                left = boolean(QStringLiteral("(%1jet_like(%2, %3))").arg(no, left.value(), parseConcat().value()));
            } else if (isWord("is")) {
                take();
                const bool isNot = isWord("not");
                if (isNot)
                    take();
                if (!isWord("null"))
                    throw QueryError(QStringLiteral("Syntax error in the expression: Null expected after Is."));
                take();
                left = boolean(QStringLiteral("(%1 IS %2NULL)").arg(left.value(), isNot ? QStringLiteral("NOT ") : QString()));
            } else if (isWord("between")) {
                take();
                const Expr low = parseConcat();
                if (!isWord("and"))
                    throw QueryError(QStringLiteral("Syntax error in the expression: And expected after Between."));
                take();
                const Expr high = parseConcat();
                left = boolean(QStringLiteral("(%1 %2BETWEEN %3 AND %4)").arg(collated(left, low), no, low.value(), high.value()));
            } else if (isWord("in")) {
                take();
                expectSymbol("(");
                if (isWord("select")) {
                    left = boolean(QStringLiteral("(%1 %2IN %3)").arg(left.value(), no, subquery()));
                    continue;
                }
                QStringList items;
                Expr first = parseOr();
                items << first.value();
                while (isSymbol(",")) {
                    take();
                    items << parseOr().value();
                }
                expectSymbol(")");
                left = boolean(QStringLiteral("(%1 %2IN (%3))").arg(collated(left, first), no, items.join(QStringLiteral(", "))));
            } else {
                if (negated)
                    throw QueryError(QStringLiteral("Syntax error in the expression near Not."));
                return left;
            }
        }
    }
    Expr parseConcat()
    {
        Expr left = parseAdditive();
        while (isSymbol("&")) {
            take();
            left = value(QStringLiteral("jet_concat(%1, %2)").arg(left.value(), parseAdditive().value()));
        }
        return left;
    }
    Expr parseAdditive()
    {
        Expr left = parseMod();
        while (isSymbol("+") || isSymbol("-")) {
            const bool plus = take().text == QLatin1String("+");
            const Expr right = parseMod();
            left = value(plus ? QStringLiteral("jet_add(%1, %2)").arg(left.value(), right.value())
                              : QStringLiteral("(%1 - %2)").arg(left.value(), right.value()),
                         sumType(left.type, right.type, plus));
        }
        return left;
    }
    Expr parseMod()
    {
        Expr left = parseIntDiv();
        while (isWord("mod")) {
            take();
            left = value(QStringLiteral("jet_mod(%1, %2)").arg(left.value(), parseIntDiv().value()));
        }
        return left;
    }
    Expr parseIntDiv()
    {
        Expr left = parseMul();
        while (isSymbol("\\")) {
            take();
            left = value(QStringLiteral("jet_intdiv(%1, %2)").arg(left.value(), parseMul().value()));
        }
        return left;
    }
    Expr parseMul()
    {
        Expr left = parsePower();
        while (isSymbol("*") || isSymbol("/")) {
            const bool times = take().text == QLatin1String("*");
            const Expr right = parsePower();
            const bool currency = (left.type == JetType::Currency || right.type == JetType::Currency) &&
                                  (left.type == JetType::Currency || isWhole(left.type)) &&
                                  (right.type == JetType::Currency || isWhole(right.type));
            left = value(times ? QStringLiteral("(%1 * %2)").arg(left.value(), right.value())
                               : QStringLiteral("jet_div(%1, %2)").arg(left.value(), right.value()),
                         times && currency ? MaybeType(JetType::Currency) : MaybeType());
        }
        return left;
    }
    Expr parsePower()
    {
        Expr left = parseUnary();
        while (isSymbol("^")) {
            take();
            left = value(QStringLiteral("jet_pow(%1, %2)").arg(left.value(), parseUnary().value()));
        }
        return left;
    }
    Expr parseUnary()
    {
        const Nesting nesting(*this);
        if (isSymbol("-")) {
            take();
            const Expr operand = parseUnary();
            return value(QStringLiteral("(-%1)").arg(operand.value()),
                         isNumber(operand.type) || operand.type == JetType::Currency ? operand.type : MaybeType());
        }
        if (isSymbol("+")) {
            take();
            return parseUnary();
        }
        return parsePrimary();
    }

    Expr parsePrimary()
    {
        const Token t = take();
        switch (t.kind) {
        case Token::Number: {
            bool whole = false;
            t.text.toInt(&whole);
            return value(t.text, whole ? JetType::Long : JetType::Double);
        }
        case Token::String:
            return value(quoteString(t.text), JetType::Text);
        case Token::Date:
            return value(QString::number(dateLiteral(t.text), 'g', 17), JetType::DateTime);
        case Token::Bracketed:
            return nameChain(t.text);
        case Token::Name:
            return word(t.text);
        case Token::Symbol:
            if (t.text == QLatin1String("(")) {
                if (isWord("select"))
                    return value(subquery());
                Expr inner = parseOr();
                expectSymbol(")");
                inner.sql = QLatin1Char('(') + inner.sql + QLatin1Char(')');
                return inner;
            }
            if (t.text == QLatin1String("*"))
                return value(QStringLiteral("*"));
            break;
        case Token::End:
            break;
        }
        throw QueryError(QStringLiteral("Syntax error in the expression near \"%1\".").arg(t.text));
    }

    Expr word(const QString &name)
    {
        const QString lower = name.toLower();
        if (lower == QLatin1String("exists") && isSymbol("(") && isWord("select", 1)) {
            take();
            return boolean(QStringLiteral("(EXISTS %1)").arg(subquery()));
        }
        // The $ forms of the text functions are found in the table as such.
        if (isSymbol("("))
            return call(name, lower);
        if (lower == QLatin1String("true") || lower == QLatin1String("yes") || lower == QLatin1String("on"))
            return value(QStringLiteral("-1"));
        if (lower == QLatin1String("false") || lower == QLatin1String("no") || lower == QLatin1String("off"))
            return value(QStringLiteral("0"));
        if (lower == QLatin1String("null")) {
            Expr null = value(QStringLiteral("NULL"));
            null.null = true;
            return null;
        }
        return nameChain(name);
    }

    // Table.Field, [Table].[Field], Field; "!" joins objects (a form reference).
    Expr nameChain(const QString &first)
    {
        QStringList parts{first};
        while (isSymbol(".") || isSymbol("!")) {
            if (isSymbol("!"))
                throw QueryError(QStringLiteral("No value given for one or more required parameters "
                                                "(the reference %1!… needs a form or another object).").arg(first));
            take();
            const Token next = take();
            if (next.kind == Token::Symbol && next.text == QLatin1String("*")) {
                parts << QStringLiteral("*");
                break;
            }
            if (next.kind != Token::Name && next.kind != Token::Bracketed)
                throw QueryError(QStringLiteral("Syntax error in the name \"%1\".").arg(first));
            parts << next.text;
        }
        QStringList quoted;
        for (const QString &p : parts)
            quoted << (p == QLatin1String("*") ? p : quoteIdentifier(p));
        MaybeType type;
        if (mContext.columnType && parts.size() <= 2 && parts.last() != QLatin1String("*"))
            type = mContext.columnType(parts.size() == 2 ? parts[0] : QString(), parts.last());
        return Expr{quoted.join(QLatin1Char('.')), false, true, type};
    }

    Expr call(const QString &name, const QString &lower)
    {
        take(); // (
        QStringList args;
        std::vector<Expr> raw;
        if (!isSymbol(")")) {
            raw.push_back(parseOr());
            while (isSymbol(",")) {
                take();
                raw.push_back(parseOr());
            }
        }
        expectSymbol(")");
        for (const Expr &a : raw)
            args << a.value();
        const AccessFunction *f = findAccessFunction(lower);
        if (!f)
            throw QueryError(QStringLiteral("Undefined function '%1' in expression.").arg(name));
        if (qsizetype(raw.size()) < f->minArgs || qsizetype(raw.size()) > f->maxArgs)
            throw QueryError(QStringLiteral("Wrong number of arguments used with function in query expression '%1'.")
                                 .arg(mText));
        const QLatin1String sqlName(f->sqlName);
        const MaybeType type = resultType(*f, raw);
        if (f->kind == FunctionKind::Aggregate || f->kind == FunctionKind::SqliteAggregate) {
            const QString filter = mContext.aggregateFilter.isEmpty()
                                       ? QString()
                                       : QStringLiteral(" FILTER (WHERE %1)").arg(mContext.aggregateFilter);
            // Min and Max compare text as Access does; Count(*) counts rows.
            if (sqlName == QLatin1String("min") || sqlName == QLatin1String("max"))
                return value(QStringLiteral("%1(%2 COLLATE JET)%3").arg(sqlName, args[0], filter), type);
            return value(QStringLiteral("%1(%2)%3").arg(sqlName, args[0], filter), type);
        }
        // A value typed as a date is a date; other values are dates when
        // they are text that reads as one.
        if (sqlName == QLatin1String("jet_isdate") && raw[0].type == JetType::DateTime)
            return Expr{QStringLiteral("(%1 IS NOT NULL)").arg(args[0]), true, false, JetType::Boolean};
        if (sqlName == QLatin1String("jet_iif"))
            return value(QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)").arg(raw[0].condition(), args[1], args[2]), type);
        // StrComp compares text in the order of the collation JET, the
        // database's order, unless its third argument asks for a binary
        // comparison (0).
        if (sqlName == QLatin1String("jet_strcomp")) {
            const QString pair = args[0] + QStringLiteral(", ") + args[1];
            if (args.size() == 2)
                return value(QStringLiteral("jet_strcoll(%1)").arg(pair), type);
            static const QString chosen =
                QStringLiteral("(CASE WHEN (%1) = 0 THEN jet_strcomp(%2, 0) ELSE jet_strcoll(%2) END)");
            return value(chosen.arg(args[2], pair), type);
        }
        return value(QStringLiteral("%1(%2)").arg(sqlName, args.join(QStringLiteral(", "))), type);
    }

    // "(SELECT …)" after its "(": the subquery translated by the runner, up
    // to and with the ")" that closes it.
    QString subquery()
    {
        if (!mContext.subquery)
            throw QueryError(QStringLiteral("Subqueries are not supported here."));
        const qsizetype from = peek().start;
        int level = 0;
        while (peek().kind != Token::End) {
            if (isSymbol("("))
                ++level;
            else if (isSymbol(")") && level-- == 0)
                break;
            take();
        }
        if (!isSymbol(")"))
            throw QueryError(QStringLiteral("A subquery in the expression is not closed."));
        const QString inner = mText.mid(from, peek().start - from);
        take();
        return QLatin1Char('(') + mContext.subquery(inner) + QLatin1Char(')');
    }

    const QString &mText;
    std::vector<Token> mTokens;
    const TranslationContext &mContext;
    int mOwnDepth = 0;
    int &mDepth; // levels of recursion under way: the context's count, or this parser's own
    size_t mPos = 0;
};

} // namespace

QString translateAccessExpression(const QString &expression, const TranslationContext &context)
{
    return Parser(expression, context).parseAll().value();
}

QString translateAccessCondition(const QString &expression, const TranslationContext &context)
{
    return Parser(expression, context).parseAll().condition();
}

TypedTranslation translateTypedExpression(const QString &expression, const TranslationContext &context)
{
    const Expr e = Parser(expression, context).parseAll();
    // Only these types' text forms differ from what the values' storage gives.
    static const JetType shown[] = {JetType::DateTime, JetType::Currency, JetType::Boolean, JetType::Single};
    const bool kept = e.type && std::find(std::begin(shown), std::end(shown), *e.type) != std::end(shown);
    return {e.value(), kept ? e.type : std::nullopt};
}

} // namespace quarrow
