// Union queries, whose parts Access keeps as SQL text, and the SQL text of
// subqueries and derived tables: read clause by clause and translated.

#include "querycompiler.h"

#include "queryattributes.h"
#include "sqlitesession.h"
#include "sqlscan.h"

#include <QRegularExpression>

#include <cstring>

namespace quarrow {

// A union: each part is SQL text of its own; the names are the first part's.
QString QueryCompiler::unionStatement(const SavedQuery &query, int depth, QStringList &columns)
{
    bool distinct = false;
    QStringList parts;
    for (const QueryRow &r : query.rows) {
        if (r.attribute == Attr::Parameter)
            SqliteSession::fail(
                QStringLiteral("No value given for one or more required parameters (%1).").arg(r.name1));
        if (r.attribute == Attr::Options)
            distinct = r.flag & Option::Distinct;
        if (r.attribute == Attr::Table)
            parts << r.expression;
    }
    if (parts.size() < 2)
        SqliteSession::fail(QStringLiteral("The union query \"%1\" has fewer than two parts.").arg(query.name));
    QString sql;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QStringList names;
        const QString half = compoundSelect(parts[i], depth, names);
        if (i == 0) {
            columns = names;
            sql = half;
        } else {
            if (names.size() != columns.size())
                SqliteSession::fail(QStringLiteral(
                    "The number of columns in the two selected tables or queries of a union query do not match."));
            sql += (distinct ? QStringLiteral(" UNION ") : QStringLiteral(" UNION ALL ")) + half;
        }
    }
    QStringList orderItems;
    for (const QueryRow &r : query.rows) {
        if (r.attribute != Attr::OrderBy)
            continue;
        const QString e = unbracketed(r.expression.trimmed());
        if (!columns.contains(e, Qt::CaseInsensitive))
            SqliteSession::fail(
                QStringLiteral("ORDER BY \"%1\" in a union query is not supported yet.").arg(r.expression));
        orderItems << quotedName(e) + QStringLiteral(" COLLATE JET") +
                          (r.name1.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0 ? QStringLiteral(" DESC") : QString());
    }
    if (!orderItems.isEmpty())
        sql = QStringLiteral("SELECT * FROM (%1) ORDER BY %2").arg(sql, orderItems.join(QStringLiteral(", ")));
    return sql;
}

// "SELECT … [UNION [ALL] SELECT …]" as stored in a union's half.
QString QueryCompiler::compoundSelect(const QString &text, int depth, QStringList &columns)
{
    // Subqueries and derived tables nest without end in a text made to
    // (each level a few frames of this recursion): past this many, Access's
    // refusal rather than an overflowing stack.
    constexpr int kDeepest = 64;
    struct Level
    {
        int &count;
        explicit Level(int &c) : count(++c) {}
        ~Level() { --count; }
    } level(mNestedSelects);
    if (level.count > kDeepest)
        SqliteSession::fail(QStringLiteral("Query is too complex."));
    const auto unions = topLevelKeywords(text, {QStringLiteral("UNION")});
    if (unions.empty())
        return unionPart(text, depth, columns);
    static const QRegularExpression all(QStringLiteral("^ALL\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString sql;
    qsizetype start = 0;
    for (size_t i = 0; i <= unions.size(); ++i) {
        const qsizetype end = i < unions.size() ? unions[i].first : text.size();
        QString part = text.mid(start, end - start).trimmed();
        QString glue = QStringLiteral(" UNION ");
        if (const auto m = all.match(part); m.hasMatch()) {
            part = part.mid(m.capturedLength());
            glue = QStringLiteral(" UNION ALL ");
        }
        QStringList names;
        const QString select = unionPart(part, depth, names);
        sql += i == 0 ? select : glue + select;
        if (i == 0)
            columns = names;
        start = end + 5;
    }
    return sql;
}

// One part of a union: "SELECT …", "(SELECT … [UNION …])" or "TABLE name".
QString QueryCompiler::unionPart(const QString &text, int depth, QStringList &columns)
{
    QString part = text.trimmed();
    while (part.endsWith(QLatin1Char(';')))
        part = part.chopped(1).trimmed();
    if (part.startsWith(QLatin1Char('(')) && groupEnd(part, 0) == part.size() - 1)
        return QStringLiteral("SELECT * FROM (%1)").arg(compoundSelect(part.mid(1, part.size() - 2), depth, columns));
    static const QRegularExpression table(QStringLiteral("^TABLE\\s+(\\S.*)$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = table.match(part); m.hasMatch())
        part = QStringLiteral("SELECT * FROM ") + m.captured(1);
    return selectText(part, depth, columns);
}

// One stored SELECT statement, translated.
QString QueryCompiler::selectText(const QString &text, int depth, QStringList &columns)
{
    QString body = text.trimmed();
    while (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    const auto keys = topLevelKeywords(body, {QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE"),
                                              QStringLiteral("GROUP BY"), QStringLiteral("HAVING"), QStringLiteral("ORDER BY")});
    if (keys.empty() || keys[0].first != 0 || keys[0].second.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0)
        SqliteSession::fail(QStringLiteral("A part of the union query is not a SELECT statement."));
    std::map<QString, QString> clause;
    for (size_t i = 0; i < keys.size(); ++i) {
        const qsizetype from = keys[i].first + keys[i].second.size();
        const qsizetype to = i + 1 < keys.size() ? keys[i + 1].first : body.size();
        clause[keys[i].second.toUpper()] = body.mid(from, to - from).trimmed();
    }
    QString list = clause[QStringLiteral("SELECT")];
    QString distinct;
    for (const char *word : {"DISTINCTROW ", "DISTINCT ", "ALL "}) {
        if (list.startsWith(QLatin1String(word), Qt::CaseInsensitive)) {
            if (QLatin1String(word) == QLatin1String("DISTINCT "))
                distinct = QStringLiteral("DISTINCT ");
            list = list.mid(qsizetype(std::strlen(word))).trimmed();
        }
    }
    if (list.startsWith(QLatin1String("TOP "), Qt::CaseInsensitive))
        SqliteSession::fail(QStringLiteral("TOP in a part of a union query is not supported yet."));
    // Access runs a saved SELECT without FROM (one row), but refuses one as
    // a part of a union; a subquery is held to the same rule here.
    if (!clause.count(QStringLiteral("FROM")))
        SqliteSession::fail(QStringLiteral("Query input must contain at least one table or query."));
    if (clause.count(QStringLiteral("WHERE")) && callsAggregate(clause[QStringLiteral("WHERE")]))
        SqliteSession::fail(QStringLiteral("Cannot have aggregate function in WHERE clause (%1).")
                                .arg(clause[QStringLiteral("WHERE")]));
    std::vector<std::pair<QString, QStringList>> read; // (name used, columns) of each source
    const QString from = fromText(clause[QStringLiteral("FROM")], depth, &read);
    const TranslationContext context = translation(depth);

    QStringList items;
    int unnamed = 0;
    static const QRegularExpression alias(QStringLiteral("^(.*\\S)\\s+AS\\s+(\\[[^\\]]+\\]|\\w+)$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    std::vector<std::pair<QString, QString>> parsed; // (expression, alias)
    std::map<QString, QString> aliases;              // lowercased alias: its expression
    for (const QString &item : topLevelItems(list)) {
        if (const auto m = alias.match(item); m.hasMatch()) {
            parsed.emplace_back(m.captured(1), unbracketed(m.captured(2)));
            aliases.emplace(parsed.back().second.toLower(), parsed.back().first);
        } else {
            parsed.emplace_back(item, QString());
        }
    }
    QSet<QString> fields;
    for (const auto &[used, names] : read) {
        for (const QString &c : names)
            fields.insert(c.toLower());
    }
    for (auto [expression, name] : parsed) {
        if (expression == QLatin1String("*") || expression.endsWith(QLatin1String(".*"))) {
            const QString only = unbracketed(expression.chopped(expression.size() == 1 ? 1 : 2).trimmed());
            for (const auto &[used, names] : read) {
                if (!only.isEmpty() && used.compare(only, Qt::CaseInsensitive) != 0)
                    continue;
                for (const QString &c : names) {
                    items << (used.isEmpty() ? QString() : quotedName(used) + QLatin1Char('.')) + quotedName(c);
                    columns << c;
                }
            }
            continue;
        }
        if (name.isEmpty()) {
            if (const auto f = fieldReference().match(expression); f.hasMatch())
                name = unbracketed(f.captured(2));
            else
                name = QStringLiteral("Expr%1").arg(1000 + unnamed++);
        }
        QStringList chain{name.toLower()};
        const QString resolved = unbracketed(expression).compare(name, Qt::CaseInsensitive) == 0
                                     ? expression
                                     : withAliasesResolved(expression, aliases, fields, chain);
        // As in a saved select: computed text compares as Access compares it,
        // a field keeps its declared type.
        const bool field = fieldReference().match(resolved.trimmed()).hasMatch();
        items << translateAccessExpression(resolved, context) +
                     (field ? QStringLiteral(" AS ") : QStringLiteral(" COLLATE JET AS ")) + quotedName(name);
        columns << name;
    }
    QString sql = QStringLiteral("SELECT ") + distinct + items.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
    if (clause.count(QStringLiteral("WHERE")))
        sql += QStringLiteral(" WHERE ") + translateAccessCondition(clause[QStringLiteral("WHERE")], context);
    if (clause.count(QStringLiteral("GROUP BY"))) {
        QStringList groups;
        for (const QString &g : topLevelItems(clause[QStringLiteral("GROUP BY")]))
            groups << translateAccessExpression(g, context) + QStringLiteral(" COLLATE JET");
        sql += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
    }
    if (clause.count(QStringLiteral("HAVING")))
        sql += QStringLiteral(" HAVING ") + translateAccessCondition(clause[QStringLiteral("HAVING")], context);
    if (clause.count(QStringLiteral("ORDER BY")))
        SqliteSession::fail(QStringLiteral("ORDER BY inside a part of a union query is not supported yet."));
    return sql;
}

// A stored FROM clause: tables (loaded here), aliases, joins and their ON
// conditions.
QString QueryCompiler::fromText(const QString &text, int depth, std::vector<std::pair<QString, QStringList>> *read)
{
    std::vector<std::pair<QString, QStringList>> ignored;
    if (!read)
        read = &ignored;
    QString out;
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && text[i].isSpace())
            ++i;
    };
    auto readName = [&]() -> QString {
        skipSpace();
        if (i < text.size() && text[i] == QLatin1Char('[')) {
            const qsizetype end = text.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                SqliteSession::fail(QStringLiteral("Syntax error in FROM clause."));
            const QString name = text.mid(i + 1, end - i - 1);
            i = end + 1;
            return name;
        }
        const qsizetype start = i;
        while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_')))
            ++i;
        return text.mid(start, i - start);
    };
    bool expectTable = true;
    QString autoAlias; // given to a query run into a table, until an alias of its own follows
    while (true) {
        skipSpace();
        if (i >= text.size())
            break;
        const QChar c = text[i];
        if (expectTable && startsDerivedTable(text, i)) {
            const qsizetype end = groupEnd(text, i);
            if (end < 0)
                SqliteSession::fail(QStringLiteral("Syntax error in FROM clause."));
            QStringList names;
            out += QLatin1Char('(') + compoundSelect(text.mid(i + 1, end - i - 1), depth, names) + QLatin1Char(')');
            read->emplace_back(QString(), names);
            i = end + 1;
            if (c == QLatin1Char('[') && i < text.size() && text[i] == QLatin1Char('.'))
                ++i; // "[SELECT …]."
            expectTable = false;
            autoAlias.clear();
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',')) {
            out += c == QLatin1Char(',') ? QStringLiteral(", ") : QString(c);
            expectTable = c != QLatin1Char(')');
            autoAlias.clear();
            ++i;
            continue;
        }
        const QString word = readName();
        if (word.isEmpty())
            SqliteSession::fail(QStringLiteral("Syntax error in FROM clause."));
        const QString upper = word.toUpper();
        if (upper == QLatin1String("INNER") || upper == QLatin1String("LEFT") || upper == QLatin1String("RIGHT") ||
            upper == QLatin1String("OUTER")) {
            out += QLatin1Char(' ') + upper;
        } else if (upper == QLatin1String("JOIN")) {
            out += QStringLiteral(" JOIN ");
            expectTable = true;
        } else if (upper == QLatin1String("AS")) {
            out.chop(autoAlias.size());
            autoAlias.clear();
            const QString alias = readName();
            out += QStringLiteral(" AS ") + quotedName(alias);
            if (!read->empty())
                read->back().first = alias;
        } else if (upper == QLatin1String("IN")) {
            SqliteSession::fail(QStringLiteral("Tables in another database (IN) are not supported yet."));
        } else if (upper == QLatin1String("ON")) {
            const qsizetype end = joinConditionEnd(text, i);
            out += QStringLiteral(" ON ") + translateAccessCondition(text.mid(i, end - i), translation(depth));
            i = end;
        } else if (expectTable) {
            const QuerySource &src = source(word, depth);
            const QString &name = src.name;
            read->emplace_back(word, src.columns);
            out += quotedName(name);
            autoAlias = name == word ? QString() : QStringLiteral(" AS ") + quotedName(word);
            out += autoAlias;
            expectTable = false;
            continue;
        } else {
            out.chop(autoAlias.size());
            out += QStringLiteral(" AS ") + quotedName(word); // an alias without AS
            if (!read->empty())
                read->back().first = word;
        }
        autoAlias.clear();
    }
    return out;
}

} // namespace quarrow
