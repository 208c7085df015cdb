#include "sqlscan.h"

#include "accessexpression.h"

namespace quarrow {

namespace {

// Whether a join keyword (INNER, LEFT, RIGHT, JOIN) starts at `at`.
bool startsJoinWord(const QString &text, qsizetype at)
{
    for (const char *w : {"INNER", "LEFT", "RIGHT", "JOIN"}) {
        const QLatin1String word(w);
        const qsizetype after = at + word.size();
        if (QStringView(text).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0 &&
            (after >= text.size() || !(text[after].isLetterOrNumber() || text[after] == QLatin1Char('_'))))
            return true;
    }
    return false;
}

} // namespace

QString unbracketed(const QString &name)
{
    return name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')) ? name.mid(1, name.size() - 2) : name;
}

qsizetype skipLiteral(const QString &text, qsizetype at)
{
    const QChar c = text[at];
    if (c != QLatin1Char('"') && c != QLatin1Char('\'') && c != QLatin1Char('#') && c != QLatin1Char('['))
        return at;
    return text.indexOf(c == QLatin1Char('[') ? QLatin1Char(']') : c, at + 1);
}

bool collectNames(const QString &text, QSet<QString> &names, bool &star)
{
    enum class Before { Start, Item, Operand, Other } before = Before::Start; // what precedes a "*"
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        const qsizetype literalEnd = skipLiteral(text, i);
        if (literalEnd < 0)
            return false;
        if (literalEnd != i) {
            if (c == QLatin1Char('['))
                names.insert(text.mid(i + 1, literalEnd - i - 1).toLower());
            before = Before::Operand;
            i = literalEnd + 1;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            qsizetype end = i;
            while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == QLatin1Char('_')))
                ++end;
            const QString word = text.mid(i, end - i).toLower();
            static const QSet<QString> itemStarts = {QStringLiteral("select"), QStringLiteral("distinct"),
                                                     QStringLiteral("distinctrow"), QStringLiteral("all"),
                                                     QStringLiteral("percent")};
            // A number may end "TOP n": a "*" after it is an item.
            before = itemStarts.contains(word) || c.isDigit() ? Before::Item : Before::Operand;
            names.insert(word);
            i = end;
        } else {
            if (c == QLatin1Char('*') && (before == Before::Start || before == Before::Item))
                star = true;
            if (c == QLatin1Char('.') || c == QLatin1Char(','))
                before = Before::Item;
            else if (!c.isSpace())
                before = Before::Other;
            ++i;
        }
    }
    return true;
}

std::vector<std::pair<qsizetype, QString>> topLevelKeywords(const QString &text, const QStringList &words)
{
    std::vector<std::pair<qsizetype, QString>> found;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype literalEnd = skipLiteral(text, i);
        if (literalEnd < 0)
            break;
        if (literalEnd != i) {
            i = literalEnd;
            continue;
        }
        const QChar c = text[i];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (depth != 0 || (i > 0 && (text[i - 1].isLetterOrNumber() || text[i - 1] == QLatin1Char('_'))))
            continue;
        for (const QString &w : words) {
            if (QStringView(text).mid(i, w.size()).compare(w, Qt::CaseInsensitive) != 0)
                continue;
            const qsizetype after = i + w.size();
            if (after < text.size() && (text[after].isLetterOrNumber() || text[after] == QLatin1Char('_')))
                continue;
            found.emplace_back(i, w);
            i = after - 1;
            break;
        }
    }
    return found;
}

qsizetype joinConditionEnd(const QString &text, qsizetype at)
{
    int level = 0;
    for (qsizetype k = at; k < text.size(); ++k) {
        const qsizetype literalEnd = skipLiteral(text, k);
        if (literalEnd < 0)
            break;
        const QChar d = text[k];
        if (literalEnd != k) {
            k = literalEnd;
        } else if (d == QLatin1Char('(')) {
            ++level;
        } else if (d == QLatin1Char(')')) {
            if (level == 0)
                return k;
            --level;
        } else if (level == 0 && text[k - 1].isSpace() && startsJoinWord(text, k)) {
            return k;
        }
    }
    return text.size();
}

QStringList topLevelItems(const QString &text)
{
    QStringList items;
    qsizetype start = 0;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype literalEnd = skipLiteral(text, i);
        if (literalEnd < 0)
            break;
        const QChar c = text[i];
        if (literalEnd != i) {
            i = literalEnd;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            items << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    items << text.mid(start).trimmed();
    return items;
}

QString replaceStandaloneNames(const QString &expression, const std::function<QString(const QString &)> &replace)
{
    QString out;
    const qsizetype n = expression.size();
    auto previousChar = [&](qsizetype at) {
        while (at > 0 && expression[at - 1].isSpace())
            --at;
        return at > 0 ? expression[at - 1] : QChar();
    };
    auto nextChar = [&](qsizetype at) {
        while (at < n && expression[at].isSpace())
            ++at;
        return at < n ? expression[at] : QChar();
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = expression[i];
        qsizetype end = -1;
        QString name;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            const qsizetype close = expression.indexOf(c, i + 1);
            const qsizetype stop = close < 0 ? n : close + 1;
            out += QStringView(expression).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == QLatin1Char('[')) {
            end = expression.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                end = n - 1;
            name = expression.mid(i + 1, end - i - 1);
            ++end;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            end = i;
            while (end < n && (expression[end].isLetterOrNumber() || expression[end] == QLatin1Char('_')))
                ++end;
            name = expression.mid(i, end - i);
        } else {
            out += c;
            ++i;
            continue;
        }
        const QChar before = previousChar(i);
        const QChar after = nextChar(end);
        const bool qualified = before == QLatin1Char('.') || before == QLatin1Char('!') || after == QLatin1Char('.') ||
                               after == QLatin1Char('!');
        const bool call = c != QLatin1Char('[') && after == QLatin1Char('(');
        // A bare operator or keyword is not a name, even when a column is called so.
        static const QSet<QString> keywords = {
            QStringLiteral("and"),    QStringLiteral("or"),     QStringLiteral("not"),      QStringLiteral("xor"),
            QStringLiteral("eqv"),    QStringLiteral("imp"),    QStringLiteral("like"),     QStringLiteral("alike"),
            QStringLiteral("is"),     QStringLiteral("null"),   QStringLiteral("between"),  QStringLiteral("in"),
            QStringLiteral("mod"),    QStringLiteral("true"),   QStringLiteral("false"),    QStringLiteral("yes"),
            QStringLiteral("no"),     QStringLiteral("on"),     QStringLiteral("off"),      QStringLiteral("select"),
            QStringLiteral("from"),   QStringLiteral("where"),  QStringLiteral("exists"),   QStringLiteral("distinct"),
            QStringLiteral("as"),     QStringLiteral("any"),    QStringLiteral("all"),      QStringLiteral("some")};
        const bool keyword = c != QLatin1Char('[') && keywords.contains(name.toLower());
        const QString replacement = qualified || call || keyword ? QString() : replace(name);
        out += replacement.isNull() ? QStringView(expression).mid(i, end - i) : QStringView(replacement);
        i = end;
    }
    return out;
}

QString withAliasesResolved(const QString &expression, const std::map<QString, QString> &aliases,
                            const QSet<QString> &fields, QStringList &chain)
{
    return replaceStandaloneNames(expression, [&](const QString &name) -> QString {
        const QString key = name.toLower();
        const auto found = aliases.find(key);
        if (found == aliases.end() || (fields.contains(key) && !chain.contains(key)))
            return {};
        if (chain.contains(key))
            throw QueryError(
                QStringLiteral("Circular reference caused by alias '%1' in query definition's SELECT list.").arg(name));
        chain << key;
        const QString resolved = QLatin1Char('(') + withAliasesResolved(found->second, aliases, fields, chain) + QLatin1Char(')');
        chain.removeLast();
        return resolved;
    });
}

bool callsAggregate(const QString &expression)
{
    static const QRegularExpression aggregate(
        QStringLiteral("(?<![\\w.!])(Sum|Avg|Min|Max|Count|First|Last|StDev|StDevP|Var|VarP)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression subquery(QStringLiteral("^\\(\\s*SELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    QString outside; // the expression without literals, names and subqueries
    for (qsizetype i = 0; i < expression.size(); ++i) {
        const qsizetype literalEnd = skipLiteral(expression, i);
        if (literalEnd < 0)
            break;
        if (literalEnd != i) {
            outside += QStringLiteral(" x ");
            i = literalEnd;
            continue;
        }
        if (expression[i] == QLatin1Char('(') && subquery.match(QStringView(expression).mid(i)).hasMatch()) {
            int depth = 0;
            for (; i < expression.size(); ++i) {
                const qsizetype end = skipLiteral(expression, i);
                if (end < 0)
                    return false;
                i = end;
                if (expression[i] == QLatin1Char('('))
                    ++depth;
                else if (expression[i] == QLatin1Char(')') && --depth == 0)
                    break;
            }
            outside += QStringLiteral(" x ");
            continue;
        }
        outside += expression[i];
    }
    return aggregate.match(outside).hasMatch();
}

qsizetype groupEnd(const QString &text, qsizetype at)
{
    const QChar open = text[at];
    const QChar close = open == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char(']');
    int depth = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || (c == QLatin1Char('[') && open != c)) {
            i = skipLiteral(text, i);
            if (i < 0)
                return -1;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return i;
        }
    }
    return -1;
}

bool startsDerivedTable(const QString &text, qsizetype at)
{
    static const QRegularExpression start(QStringLiteral("^[(\\[]\\s*SELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    return start.match(QStringView(text).mid(at)).hasMatch();
}

QString derivedTableSelect(const QString &stored)
{
    QString text = stored.trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty() && startsDerivedTable(text, 0) && groupEnd(text, 0) == text.size() - 1)
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

QSet<QString> sourcesRead(const QString &expression, const std::vector<std::pair<QString, QStringList>> &sources)
{
    static const QRegularExpression literals(QStringLiteral("\"[^\"]*\"|'[^']*'|#[^#]*#"));
    static const QRegularExpression names(
        QStringLiteral("(\\[[^\\]]+\\]|[^\\W\\d]\\w*)(\\s*\\.\\s*(\\[[^\\]]+\\]|\\w+|\\*))?(\\s*\\()?"),
        QRegularExpression::UseUnicodePropertiesOption);
    QSet<QString> read;
    const QString text = QString(expression).replace(literals, QStringLiteral(" "));
    auto it = names.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (!m.captured(4).isEmpty())
            continue; // a function's name
        const QString first = unbracketed(m.captured(1));
        if (!m.captured(2).isEmpty()) {
            read.insert(first.toLower());
            continue;
        }
        for (const auto &[used, columns] : sources) {
            if (columns.contains(first, Qt::CaseInsensitive)) {
                read.insert(used.toLower());
                break;
            }
        }
    }
    return read;
}

const QRegularExpression &fieldReference()
{
    static const QRegularExpression rx(
        QStringLiteral("^(?:(\\[[^\\]]+\\]|\\w+)\\.)?(\\[[^\\]]+\\]|\\w+)$"), QRegularExpression::UseUnicodePropertiesOption);
    return rx;
}

const QRegularExpression &aggregateOfField()
{
    static const QRegularExpression rx(
        QStringLiteral("^(Sum|Avg|Min|Max|Count|First|Last|StDev|StDevP|Var|VarP)\\(((?:(?:\\[[^\\]]+\\]|\\w+)\\.)?(\\[[^\\]]+\\]|\\w+))\\)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return rx;
}

const QRegularExpression &complexPart()
{
    static const QRegularExpression rx(
        QStringLiteral("(?<![\\w.\\]!])(?:(\\[[^\\]]+\\]|[^\\W\\d]\\w*)\\.)?(\\[[^\\]]+\\]|[^\\W\\d]\\w*)\\.(\\[[^\\]]+\\]|[^\\W\\d]\\w*)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return rx;
}

} // namespace quarrow
