// A saved select query's SQLite SELECT, built from its MSysQueries rows.

#include "querycompiler.h"

#include "fromclause.h"
#include "queryattributes.h"
#include "sqlitesession.h"
#include "sqlscan.h"

#include <cmath>

namespace quarrow {

// A result column: its SQL, the name Access gives it, and what its text form follows.
struct QueryCompiler::SelectOutput
{
    QString sql;
    QString name;
    QString qualifier; // the table of a plain field reference
    std::optional<JetType> type{};
    bool column = false; // a plain field reference
};

namespace {

// " COLLATE JET" for a grouping or sorting key, unless the key is a field
// that holds numbers only: the sorter compares those faster without it.
QString textCollation(const QString &expression, const NamedSources &sources)
{
    static const QString collate = QStringLiteral(" COLLATE JET");
    const auto m = fieldReference().match(expression.trimmed());
    if (!m.hasMatch())
        return collate;
    const QString qualifier = unbracketed(m.captured(1)).toLower();
    const QString field = unbracketed(m.captured(2)).toLower();
    int numeric = 0;
    int holding = 0;
    for (const auto &[used, src] : sources) {
        if (!qualifier.isEmpty() && used.toLower() != qualifier)
            continue;
        if (!src->columns.contains(field, Qt::CaseInsensitive))
            continue;
        ++holding;
        numeric += src->numericColumns.contains(field) ? 1 : 0;
    }
    return holding == 1 && numeric == 1 ? QString() : collate;
}

// A field's type: from the source named, or from the one source that has a
// field of that name. `types` holds each source's, in the order of `sources`.
ColumnTypeLookup typeLookup(const NamedSources &sources, const std::vector<std::map<QString, JetType>> &types)
{
    return [&sources, &types](const QString &qualifier, const QString &field) -> std::optional<JetType> {
        std::optional<JetType> found;
        int holding = 0;
        for (size_t i = 0; i < sources.size(); ++i) {
            if (!qualifier.isEmpty() && sources[i].first.compare(qualifier, Qt::CaseInsensitive) != 0)
                continue;
            const auto t = types[i].find(field.toLower());
            if (t == types[i].end())
                continue;
            ++holding;
            found = t->second;
        }
        return holding == 1 ? found : std::nullopt;
    };
}

} // namespace

// The SQLite SELECT of a saved select query; `columns` gets the names
// Access gives its result columns, `types` (when given) the type each
// computed column's values take their text form from.
QString QueryCompiler::selectStatement(const SavedQuery &query, int depth, QStringList &columns,
                                       std::vector<std::optional<JetType>> *types)
{
    switch (query.kind) {
    case SavedQuery::Kind::Select:
        break;
    case SavedQuery::Kind::Union:
        return unionStatement(query, depth, columns);
    case SavedQuery::Kind::Crosstab:
        return selectStatement(crosstabAsSelect(query, depth), depth, columns, types);
    default:
        SqliteSession::fail(
            QStringLiteral("The %1 query \"%2\" returns no rows and is never run.").arg(kindName(query.kind), query.name));
    }
    SelectParts parts = selectParts(query, depth);

    // Sources first: loading a table or making a view may fail on its own.
    NamedSources sources;
    for (const QueryRow *t : parts.tables)
        sources.emplace_back(t->name2.isEmpty() ? t->name1 : t->name2, &source(t->name1, depth));
    std::map<QString, QString> complexJoins; // by alias: the LEFT JOIN
    expandComplexParts(parts, sources, depth, complexJoins);
    std::vector<std::map<QString, JetType>> sourceTypes;
    for (const auto &[used, src] : sources)
        sourceTypes.push_back(columnTypes(*src));

    const std::vector<SelectOutput> out =
        selectOutputs(parts, sources, typeLookup(sources, sourceTypes), query.name, depth);
    QStringList items;
    for (const SelectOutput &o : out) {
        // A computed text is compared as text is in Access (DISTINCT); the
        // collation leaves numbers as they are. A field has it already, and
        // keeps its declared type only as a plain reference.
        items << o.sql + (o.column ? QStringLiteral(" AS ") : QStringLiteral(" COLLATE JET AS ")) + quotedName(o.name);
        columns << o.name;
        if (types)
            types->push_back(o.type);
    }
    const QString body = selectBody(parts, sources, complexJoins, depth);
    QStringList orderKeys, orderHows; // an ORDER BY item is its key, then how it sorts
    for (const QueryRow *o : parts.orders) {
        orderKeys << translateAccessExpression(o->expression, translation(depth));
        orderHows << textCollation(o->expression, sources) +
                         (o->name1.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0 ? QStringLiteral(" DESC") : QString());
    }
    QStringList orderItems;
    for (qsizetype i = 0; i < orderKeys.size(); ++i)
        orderItems << orderKeys[i] + orderHows[i];
    QString distinct = (parts.options & Option::Distinct) ? QStringLiteral("DISTINCT ") : QString();
    const QStringList rowIds = distinctRowIds(parts, sources, distinct);
    QStringList names;
    for (const QString &c : columns)
        names << quotedName(c);

    if (parts.options & Option::Top)
        return topStatement(parts, distinct, items, body, orderKeys, orderHows, names);
    const QString orderBy = orderItems.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderItems.join(QStringLiteral(", "));
    if (!rowIds.isEmpty()) {
        return QStringLiteral("SELECT %1 FROM (SELECT DISTINCT %2, %3%4%5)")
            .arg(names.join(QStringLiteral(", ")), items.join(QStringLiteral(", ")), rowIds.join(QStringLiteral(", ")),
                 body, orderBy);
    }
    return QStringLiteral("SELECT ") + distinct + items.join(QStringLiteral(", ")) + body + orderBy;
}

// The query's rows sorted by clause; a derived table becomes a view of its own.
QueryCompiler::SelectParts QueryCompiler::selectParts(const SavedQuery &query, int depth)
{
    SelectParts parts;
    for (const QueryRow &r : query.rows) {
        switch (r.attribute) {
        case Attr::Parameter:
            SqliteSession::fail(QStringLiteral("No value given for one or more required parameters (%1).").arg(r.name1));
        case Attr::Options:
            parts.options = r.flag;
            parts.top = r.name1;
            break;
        case Attr::ExternalSource: // an empty path (and no type) is this file
            if (!r.name1.isEmpty() || !r.expression.isEmpty())
                SqliteSession::fail(
                    QStringLiteral("Tables in another database (IN '%1') are not supported yet.").arg(r.name1));
            break;
        case Attr::Table:
            if (r.name1.isEmpty()) {
                parts.made.push_back(r);
                parts.made.back().name1 = derivedTable(r.expression, depth);
                parts.tables.push_back(&parts.made.back());
                break;
            }
            parts.tables.push_back(&r);
            break;
        case Attr::Column:
        case kPivotCell:
            parts.outputs.push_back(&r);
            break;
        case Attr::Join:
            parts.joins.push_back(&r);
            break;
        case Attr::Where:
            parts.where = &r;
            break;
        case Attr::GroupBy:
            parts.groups.push_back(&r);
            break;
        case Attr::Having:
            parts.having = &r;
            break;
        case Attr::OrderBy:
            parts.orders.push_back(&r);
            break;
        default:
            break;
        }
    }
    return parts;
}

// The result columns, translated and named as Access names them.
std::vector<QueryCompiler::SelectOutput> QueryCompiler::selectOutputs(const SelectParts &parts,
                                                                     const NamedSources &sources,
                                                                     const ColumnTypeLookup &lookup,
                                                                     const QString &queryName, int depth)
{
    std::vector<SelectOutput> out;
    int unnamed = 0;
    auto addAll = [&](const QString &only) {
        for (const auto &[used, src] : sources) {
            if (!only.isEmpty() && used.compare(only, Qt::CaseInsensitive) != 0)
                continue;
            for (const QString &c : src->columns)
                out.push_back({quotedName(used) + QLatin1Char('.') + quotedName(c), c, used, {}, true});
        }
    };
    std::map<QString, QString> aliases; // lowercased alias: its expression
    QSet<QString> fields;               // lowercased: the sources' columns
    for (const QueryRow *c : parts.outputs) {
        if (!c->name1.isEmpty() && c->attribute == Attr::Column)
            aliases.emplace(c->name1.toLower(), c->expression);
    }
    for (const auto &[used, src] : sources) {
        for (const QString &c : src->columns)
            fields.insert(c.toLower());
    }
    for (const QueryRow *c : parts.outputs) {
        const QString e = c->expression.trimmed();
        if (c->name1.isEmpty() && e.endsWith(QLatin1String(".*"))) {
            addAll(unbracketed(e.left(e.size() - 2)));
            continue;
        }
        // "[Name] AS Name" only names the field.
        QStringList chain{c->name1.toLower()};
        const QString resolved = unbracketed(e).compare(c->name1, Qt::CaseInsensitive) == 0
                                     ? e
                                     : withAliasesResolved(e, aliases, fields, chain);
        TranslationContext context = translation(depth);
        context.columnType = lookup;
        if (c->attribute == kPivotCell)
            context.aggregateFilter = c->name2;
        const TypedTranslation t = translateTypedExpression(resolved, context);
        SelectOutput o{t.sql, c->name1, {}, t.type, fieldReference().match(resolved.trimmed()).hasMatch()};
        if (c->attribute == kPivotCell) // a cell without rows is Null, even a count
            o.sql = QStringLiteral("CASE WHEN count(*) FILTER (WHERE %1) > 0 THEN %2 END").arg(c->name2, o.sql);
        if (o.name.isEmpty()) {
            if (const auto m = fieldReference().match(e); m.hasMatch()) {
                o.name = unbracketed(m.captured(2));
                o.qualifier = unbracketed(m.captured(1));
            } else if (const auto a = aggregateOfField().match(e); a.hasMatch()) {
                QString fn = a.captured(1).toLower();
                fn[0] = fn[0].toUpper();
                if (fn == QLatin1String("Stdev") || fn == QLatin1String("Stdevp"))
                    fn = QStringLiteral("StDev") + fn.mid(5).toUpper();
                if (fn == QLatin1String("Varp"))
                    fn = QStringLiteral("VarP");
                o.name = fn + QStringLiteral("Of") + unbracketed(a.captured(3));
            } else {
                o.name = QStringLiteral("Expr%1").arg(1000 + unnamed++);
            }
        }
        out.push_back(o);
    }
    if (parts.options & Option::SelectAll)
        addAll(QString());
    if (out.empty())
        throw QueryError(QStringLiteral("The query \"%1\" has no output columns.").arg(queryName));
    // The same field name from two tables: both are named Table.Field.
    for (size_t i = 0; i < out.size(); ++i) {
        for (size_t j = i + 1; j < out.size(); ++j) {
            if (out[i].name.compare(out[j].name, Qt::CaseInsensitive) == 0 && !out[i].qualifier.isEmpty() &&
                !out[j].qualifier.isEmpty()) {
                const QString name = out[j].name;
                out[j].name = out[j].qualifier + QLatin1Char('.') + name;
                if (!out[i].name.contains(QLatin1Char('.')))
                    out[i].name = out[i].qualifier + QLatin1Char('.') + name;
            }
        }
    }
    return out;
}

// " FROM … WHERE … GROUP BY … HAVING …", or those of them the query has.
QString QueryCompiler::selectBody(const SelectParts &parts, const NamedSources &sources,
                                  const std::map<QString, QString> &complexJoins, int depth)
{
    const TranslationContext context = translation(depth);
    QString from = buildFromClause(
        parts.tables, parts.joins,
        [this](const QueryRow &t) {
            // A join side that names no table of the query is made a table
            // of its own by the builder, unknown here.
            const auto found = mSources.find(t.name1.toLower());
            if (found == mSources.end())
                throw QueryError(QStringLiteral("Syntax error in JOIN operation."));
            // A query run into a table keeps its own name as the alias.
            const QString &name = found->second.name;
            const QString &alias = t.name2.isEmpty() && name != t.name1 ? t.name1 : t.name2;
            return quotedName(name) + (alias.isEmpty() ? QString() : QStringLiteral(" AS ") + quotedName(alias));
        },
        [&context](const QString &condition) { return translateAccessCondition(condition, context); });
    for (const auto &[alias, join] : complexJoins)
        from += join;
    // A SELECT of values without tables gives one row.
    QString body = from.isEmpty() ? QString() : QStringLiteral(" FROM ") + from;
    if (parts.where && callsAggregate(parts.where->expression))
        SqliteSession::fail(
            QStringLiteral("Cannot have aggregate function in WHERE clause (%1).").arg(parts.where->expression));
    if (parts.where)
        body += QStringLiteral(" WHERE ") + translateAccessCondition(parts.where->expression, context);
    QStringList groupItems;
    for (const QueryRow *g : parts.groups)
        groupItems << translateAccessExpression(g->expression, context) + textCollation(g->expression, sources);
    if (!groupItems.isEmpty())
        body += QStringLiteral(" GROUP BY ") + groupItems.join(QStringLiteral(", "));
    if (parts.having)
        body += QStringLiteral(" HAVING ") + translateAccessCondition(parts.having->expression, context);
    return body;
}

// DISTINCTROW keeps one row per distinct set of source records: it matters
// only when some tables give no output and nothing is grouped. The rowids
// of the sources read to tell the records apart, or none when DISTINCT
// does the same (then `distinct` says so).
QStringList QueryCompiler::distinctRowIds(const SelectParts &parts, const NamedSources &sources, QString &distinct)
{
    QStringList rowIds;
    if (!(parts.options & Option::DistinctRow) || sources.size() < 2 || !parts.groups.empty() ||
        (parts.options & Option::SelectAll))
        return rowIds;
    std::vector<std::pair<QString, QStringList>> named;
    for (const auto &[used, src] : sources)
        named.emplace_back(used, src->columns);
    QSet<QString> read;
    for (const QueryRow *c : parts.outputs)
        read.unite(sourcesRead(c->expression, named));
    for (const auto &[used, src] : sources) {
        if (!read.contains(used.toLower()))
            continue;
        rowIds << QStringLiteral("%1.rowid AS \"~row%2\"").arg(quotedName(used)).arg(rowIds.size());
    }
    if (rowIds.size() == int(sources.size()))
        return {};
    if (parts.options & Option::Top)
        throw QueryError(QStringLiteral("TOP with DISTINCTROW over several tables is not supported yet."));
    distinct = QStringLiteral("DISTINCT ");
    return rowIds;
}

// TOP n [PERCENT]: the first rows in the query's order, and the rows that
// tie with the last of them.
QString QueryCompiler::topStatement(const SelectParts &parts, const QString &distinct, const QStringList &items,
                                    const QString &body, const QStringList &orderKeys, const QStringList &orderHows,
                                    const QStringList &names)
{
    const bool percent = parts.options & Option::Percent;
    bool ok = false;
    const double n = parts.top.toDouble(&ok);
    if (!ok || n < 0 || (!percent && n != std::floor(n)))
        throw QueryError(QStringLiteral("The TOP value \"%1\" is not a whole number.").arg(parts.top));
    // TOP n PERCENT keeps n percent of the rows, rounded up.
    const QString limit = percent ? QStringLiteral("(SELECT (count(*) * %1 + 999999) / 1000000 FROM (SELECT %2%3%4))")
                                        .arg(QString::number(std::llround(n * 1e4)), distinct, items.join(QStringLiteral(", ")), body)
                                  : QString::number(qlonglong(n));
    if (orderKeys.isEmpty())
        return QStringLiteral("SELECT ") + distinct + items.join(QStringLiteral(", ")) + body + QStringLiteral(" LIMIT ") + limit;
    if (!distinct.isEmpty()) {
        // Duplicates go before the ranking: TOP counts distinct rows.
        QStringList keys, ranking;
        for (qsizetype i = 0; i < orderKeys.size(); ++i) {
            const QString key = QStringLiteral("\"~key%1\"").arg(i);
            keys << orderKeys[i] + QStringLiteral(" AS ") + key;
            ranking << key + orderHows[i];
        }
        return QStringLiteral("SELECT %1 FROM (SELECT *, RANK() OVER (ORDER BY %2) AS \"~rank\" FROM "
                              "(SELECT DISTINCT %3, %4%5)) WHERE \"~rank\" <= %6 ORDER BY \"~rank\"")
            .arg(names.join(QStringLiteral(", ")), ranking.join(QStringLiteral(", ")), items.join(QStringLiteral(", ")),
                 keys.join(QStringLiteral(", ")), body, limit);
    }
    QStringList orderItems;
    for (qsizetype i = 0; i < orderKeys.size(); ++i)
        orderItems << orderKeys[i] + orderHows[i];
    return QStringLiteral("SELECT %1 FROM (SELECT %2%3, RANK() OVER (ORDER BY %4) AS \"~rank\"%5) "
                          "WHERE \"~rank\" <= %6 ORDER BY \"~rank\"")
        .arg(names.join(QStringLiteral(", ")), distinct, items.join(QStringLiteral(", ")),
             orderItems.join(QStringLiteral(", ")), body, limit);
}

} // namespace quarrow
