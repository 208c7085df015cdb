// Crosstabs (TRANSFORM … PIVOT) as selects: the row headings, then one
// column per pivot value.

#include "querycompiler.h"

#include "queryattributes.h"
#include "resultvalues.h"
#include "sqlitesession.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace quarrow {

// A crosstab as a select: its row headings, then one column per pivot value
// (the IN list's, or the distinct values of the data in ascending order),
// holding the value expression over that value's rows.
SavedQuery QueryCompiler::crosstabAsSelect(const SavedQuery &query, int depth)
{
    SavedQuery select = query;
    select.kind = SavedQuery::Kind::Select;
    select.rows.clear();
    const QueryRow *value = nullptr;
    const QueryRow *pivot = nullptr;
    for (const QueryRow &r : query.rows) {
        if (r.attribute == Attr::Column && r.flag == CrosstabRole::Value && !value)
            value = &r;
        else if (r.attribute == Attr::Column && r.flag == CrosstabRole::Pivot)
            pivot = &r;
        else if (r.attribute == Attr::GroupBy && r.flag == CrosstabRole::Pivot)
            continue;
        else if (r.attribute != Attr::Column && r.attribute != Attr::Options)
            select.rows.push_back(r);
        if (r.attribute == Attr::Column && r.flag == CrosstabRole::RowHeading)
            select.rows.push_back(r);
    }
    if (!value || !pivot)
        SqliteSession::fail(QStringLiteral("The crosstab query \"%1\" has no value or no PIVOT.").arg(query.name));
    QString pivotExpression = pivot->expression;
    QStringList listed;
    static const QRegularExpression inList(QStringLiteral("^(.*\\S)\\s+In\\s*\\((.*)\\)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = inList.match(pivotExpression); m.hasMatch()) {
        pivotExpression = m.captured(1);
        listed = m.captured(2).split(QLatin1Char(','));
    }
    if (groupsBeforePivoting(select))
        return pivotOfGroups(query, select, *value, pivotExpression, listed, depth);
    const QString pivotSql = translateAccessExpression(pivotExpression, translation(depth));

    QString distinctSql;
    if (listed.isEmpty()) {
        SavedQuery distinct = select;
        distinct.rows.clear();
        for (const QueryRow &r : select.rows) {
            if (r.attribute == Attr::Table || r.attribute == Attr::Join || r.attribute == Attr::Where ||
                r.attribute == Attr::Type)
                distinct.rows.push_back(r);
        }
        QueryRow column;
        column.attribute = Attr::Column;
        column.name1 = QStringLiteral("~pivot");
        column.expression = pivotExpression;
        distinct.rows.push_back(column);
        QStringList ignored;
        distinctSql = QStringLiteral("SELECT DISTINCT \"~pivot\" COLLATE JET FROM (%1) ORDER BY 1")
                          .arg(selectStatement(distinct, depth, ignored));
    }
    const auto values = pivotValues(listed, distinctSql, depth);
    for (const auto &[literal, text] : values) {
        QueryRow cell;
        cell.attribute = kPivotCell;
        cell.name1 = text;
        cell.expression = value->expression;
        cell.name2 = literal == QLatin1String("NULL") ? QStringLiteral("(%1) IS NULL").arg(pivotSql)
                                                     : QStringLiteral("(%1) COLLATE JET = %2").arg(pivotSql, literal);
        select.rows.push_back(cell);
    }
    return select;
}

// The pivot values, each as an SQLite literal and its text form: the IN
// list's when there is one, else the rows of `distinctSql`.
std::vector<std::pair<QString, QString>> QueryCompiler::pivotValues(const QStringList &listed,
                                                                   const QString &distinctSql, int depth)
{
    std::vector<std::pair<QString, QString>> values;
    auto collect = [&](const QString &sql) {
        const SqliteStatement stmt = mSession.prepare(sql);
        int rc;
        while ((rc = sqlite3_step(stmt.handle())) == SQLITE_ROW) {
            QString text;
            QString literal;
            switch (sqlite3_column_type(stmt.handle(), 0)) {
            case SQLITE_NULL:
                literal = QStringLiteral("NULL");
                text = QStringLiteral("<>");
                break;
            case SQLITE_INTEGER:
                literal = QString::number(sqlite3_column_int64(stmt.handle(), 0));
                break;
            case SQLITE_FLOAT:
                literal = QString::number(sqlite3_column_double(stmt.handle(), 0), 'g', 17);
                break;
            default:
                literal = QLatin1Char('\'') +
                          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt.handle(), 0)))
                              .replace(QLatin1Char('\''), QStringLiteral("''")) +
                          QLatin1Char('\'');
            }
            if (text.isEmpty())
                appendValue(stmt.handle(), 0, valueType(stmt.handle(), 0, declaredJetType(sqlite3_column_decltype(stmt.handle(), 0))), text);
            values.emplace_back(literal, text);
        }
        if (rc != SQLITE_DONE)
            mSession.failWithLastError();
    };
    if (listed.isEmpty()) {
        collect(distinctSql);
    } else {
        for (const QString &item : listed)
            collect(QStringLiteral("SELECT ") + translateAccessExpression(item.trimmed(), translation(depth)));
    }
    return values;
}

// Whether a crosstab's cells can be computed from its rows grouped by row
// headings and pivot value, once per source row: when no row heading is an
// aggregate and nothing filters or sorts the groups.
bool QueryCompiler::groupsBeforePivoting(const SavedQuery &select)
{
    static const QRegularExpression aggregate(QStringLiteral("\\b(Sum|Avg|Min|Max|Count|First|Last|StDev|StDevP|Var|VarP)\\s*\\("),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const QueryRow &r : select.rows) {
        if (r.attribute == Attr::Having || r.attribute == Attr::OrderBy)
            return false;
        if (r.attribute == Attr::Column && aggregate.match(r.expression).hasMatch())
            return false;
    }
    return true;
}

// The crosstab in two steps: its rows grouped by row headings and pivot value
// into a table (the pivot computed once per source row), then one row per row
// heading with a column per pivot value. A cell without rows is Null.
SavedQuery QueryCompiler::pivotOfGroups(const SavedQuery &query, const SavedQuery &select, const QueryRow &value,
                                        const QString &pivotExpression, const QStringList &listed, int depth)
{
    // "!" cannot occur in an Access name: no table or query of the file is called so.
    const QString groupsName = QStringLiteral("!groups ") + query.name;
    const QString key = groupsName.toLower();
    if (mSources.find(key) == mSources.end()) {
        SavedQuery grouped = select;
        QueryRow pivotColumn;
        pivotColumn.attribute = Attr::Column;
        pivotColumn.name1 = QStringLiteral("~pivot");
        pivotColumn.expression = pivotExpression;
        QueryRow valueColumn = value;
        valueColumn.name1 = QStringLiteral("~value");
        QueryRow pivotGroup;
        pivotGroup.attribute = Attr::GroupBy;
        pivotGroup.expression = pivotExpression;
        grouped.rows.push_back(pivotColumn);
        grouped.rows.push_back(valueColumn);
        grouped.rows.push_back(pivotGroup);
        QuerySource s;
        s.name = groupsName;
        const QString sql = selectStatement(grouped, depth, s.columns);
        mSession.exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(quotedName(groupsName), sql));
        materialize(mSources[key] = s);
    }
    const QuerySource &groups = mSources.at(key);

    SavedQuery pivoted;
    pivoted.name = query.name;
    pivoted.kind = SavedQuery::Kind::Select;
    QueryRow from;
    from.attribute = Attr::Table;
    from.name1 = groupsName;
    pivoted.rows.push_back(from);
    for (const QString &heading : groups.columns) {
        if (heading == QLatin1String("~pivot") || heading == QLatin1String("~value"))
            continue;
        QueryRow column;
        column.attribute = Attr::Column;
        column.name1 = heading;
        column.expression = QLatin1Char('[') + heading + QLatin1Char(']');
        QueryRow group = column;
        group.attribute = Attr::GroupBy;
        group.name1.clear();
        pivoted.rows.push_back(column);
        pivoted.rows.push_back(group);
    }
    const auto values = pivotValues(
        listed, QStringLiteral("SELECT DISTINCT \"~pivot\" FROM %1 ORDER BY 1 COLLATE JET").arg(quotedName(groups.name)),
        depth);
    for (const auto &[literal, text] : values) {
        QueryRow cell;
        cell.attribute = kPivotCell;
        cell.name1 = text;
        cell.expression = QStringLiteral("Max([~value])");
        cell.name2 = literal == QLatin1String("NULL") ? QStringLiteral("\"~pivot\" IS NULL")
                                                     : QStringLiteral("\"~pivot\" COLLATE JET = %1").arg(literal);
        pivoted.rows.push_back(cell);
    }
    return pivoted;
}

} // namespace quarrow
