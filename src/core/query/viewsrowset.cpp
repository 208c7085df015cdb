#include "viewsrowset.h"

#include "access/cursor.h"
#include "access/database.h"
#include "queryattributes.h"

#include <QRegularExpression>

#include <map>

namespace quarrow {

namespace {

constexpr int kMaxDepth = 16; // queries on queries deeper than this are taken as cycles

// Attributes whose expressions may name fields.
bool namesFields(int attribute)
{
    return attribute >= Attr::Column && attribute <= Attr::OrderBy;
}

bool hasFormReference(const QString &expression)
{
    static const QRegularExpression reference(QStringLiteral("(^|[^\\w.\\]])\\[?(forms|reports)\\]?!"),
                                              QRegularExpression::CaseInsensitiveOption);
    return reference.match(expression).hasMatch();
}

// The bracketed names that stand alone in an expression ([Price], not
// [Orders].[Price] or Orders.[Price]); literals are skipped.
QStringList standaloneBracketedNames(const QString &expression)
{
    QStringList names;
    const qsizetype n = expression.size();
    QChar previous;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = expression[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            const qsizetype end = expression.indexOf(c, i + 1);
            if (end < 0)
                break;
            i = end;
            previous = c;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype end = expression.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                break;
            const QChar next = end + 1 < n ? expression[end + 1] : QChar();
            const bool qualified = previous == QLatin1Char('.') || previous == QLatin1Char('!') ||
                                   next == QLatin1Char('.') || next == QLatin1Char('!');
            if (!qualified)
                names << expression.mid(i + 1, end - i - 1);
            i = end;
            previous = QLatin1Char(']');
            continue;
        }
        if (!c.isSpace())
            previous = c;
    }
    return names;
}

QString unbracketed(QString name)
{
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    return name;
}

// The name Access gives an output column without alias: the field's own name.
QString outputName(const QueryRow &column)
{
    if (!column.name1.isEmpty())
        return column.name1;
    const QString e = column.expression;
    const qsizetype dot = e.lastIndexOf(QLatin1Char('.'));
    return unbracketed(dot >= 0 ? e.mid(dot + 1) : e);
}

bool hasSubquery(const QString &expression)
{
    static const QRegularExpression select(QStringLiteral("\\(\\s*SELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    return select.match(expression).hasMatch();
}

// The Table.Field references of an expression ([Table].[Field] too), each
// as (table, field) without brackets; literals are skipped, and of a longer
// chain (Table.Field.Value) the first two parts are given.
std::vector<std::pair<QString, QString>> qualifiedNames(const QString &expression)
{
    static const QRegularExpression literals(QStringLiteral("\\[[^\\]]*\\]|(\"[^\"]*\"|'[^']*'|#[^#]*#)"));
    static const QRegularExpression pair(
        QStringLiteral("(?<![.!\\w\\]])\\s*(\\[[^\\]]+\\]|[^\\W\\d]\\w*)\\s*\\.\\s*(\\[[^\\]]+\\]|[^\\W\\d]\\w*)"),
        QRegularExpression::UseUnicodePropertiesOption);
    std::vector<std::pair<QString, QString>> names;
    // Literals become spaces; bracketed names, which may hold quotes, stay.
    QString text;
    qsizetype done = 0;
    auto literal = literals.globalMatch(expression);
    while (literal.hasNext()) {
        const auto m = literal.next();
        if (m.capturedLength(1) == 0)
            continue;
        text += QStringView(expression).mid(done, m.capturedStart(1) - done);
        text += QLatin1Char(' ');
        done = m.capturedEnd(1);
    }
    text += QStringView(expression).mid(done);
    auto it = pair.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        names.emplace_back(unbracketed(m.captured(1)), unbracketed(m.captured(2)));
    }
    return names;
}

} // namespace

ViewsRowset::ViewsRowset(const Database &database, const std::vector<SavedQuery> &queries)
    : mDatabase(database), mQueries(queries)
{
}

ViewExclusion ViewsRowset::exclusion(const SavedQuery &query) const
{
    return decide(query, 0);
}

std::vector<ViewEntry> ViewsRowset::rows() const
{
    std::vector<ViewEntry> out;
    for (const SavedQuery &q : mQueries) {
        if (exclusion(q) == ViewExclusion::None)
            out.push_back(ViewEntry{q.name, sqlText(q)});
    }
    return out;
}

ViewExclusion ViewsRowset::decide(const SavedQuery &query, int depth) const
{
    if (query.isRecordSource())
        return ViewExclusion::RecordSource;
    if (!query.returnsRows())
        return ViewExclusion::NoRows;
    for (const QueryRow &r : query.rows) {
        if (r.attribute == Attr::Parameter)
            return ViewExclusion::Parameters;
        if ((namesFields(r.attribute) || r.attribute == Attr::Table) && hasFormReference(r.expression))
            return ViewExclusion::Parameters;
    }
    if (depth > kMaxDepth || !namesResolve(query, depth))
        return ViewExclusion::Unresolved;
    return ViewExclusion::None;
}

// Sources must be tables or views; standalone bracketed names must be a
// source's field or one of the query's own aliases, and Table.Field a field
// of that source. Union halves are SQL
// text of their own and are checked for form references only.
bool ViewsRowset::namesResolve(const SavedQuery &query, int depth) const
{
    if (query.kind == SavedQuery::Kind::Union)
        return true;
    QStringList known;
    bool open = false;
    std::map<QString, QStringList> bySource; // lowercased name or alias: its fields, when known
    for (const QueryRow &r : query.rows) {
        if (r.attribute != Attr::Table || r.name1.isEmpty()) {
            if (r.attribute == Attr::Table)
                open = true; // a derived table's fields are not worked out here
            continue;
        }
        if (!isTable(r.name1)) {
            const SavedQuery *source = findQuery(r.name1);
            if (!source || decide(*source, depth + 1) != ViewExclusion::None)
                return false;
        }
        bool sourceOpen = false;
        const QStringList names = outputNames(r.name1, depth, &sourceOpen);
        known += names;
        open = open || sourceOpen;
        if (!sourceOpen)
            bySource[(r.name2.isEmpty() ? r.name1 : r.name2).toLower()] = names;
    }
    // Table.Field where the query reads Table but Table has no such field
    // is a parameter too.
    for (const QueryRow &r : query.rows) {
        if (!namesFields(r.attribute) || hasSubquery(r.expression))
            continue;
        for (const auto &[qualifier, field] : qualifiedNames(r.expression)) {
            const auto found = bySource.find(qualifier.toLower());
            if (found != bySource.end() && !found->second.contains(field, Qt::CaseInsensitive))
                return false;
        }
    }
    for (const QueryRow &r : query.rows) {
        if (r.attribute == Attr::Column && !r.name1.isEmpty())
            known << r.name1;
    }
    if (open)
        return true;
    for (const QueryRow &r : query.rows) {
        if (!namesFields(r.attribute))
            continue;
        for (const QString &name : standaloneBracketedNames(r.expression)) {
            if (!known.contains(name, Qt::CaseInsensitive))
                return false;
        }
    }
    return true;
}

QStringList ViewsRowset::outputNames(const QString &source, int depth, bool *open) const
{
    QStringList names;
    if (isTable(source)) {
        try {
            const auto cursor = mDatabase.openTable(source);
            for (int i = 0; i < cursor->fieldCount(); ++i)
                names << cursor->fieldName(i);
        } catch (const RuntimeError &) {
            *open = true; // a table that cannot be read: its fields are not judged
        }
        return names;
    }
    const SavedQuery *query = findQuery(source);
    if (!query || depth > kMaxDepth || query->kind != SavedQuery::Kind::Select) {
        *open = true;
        return names;
    }
    static const QRegularExpression field(QStringLiteral("^(?:(?:\\[[^\\]]+\\]|\\w+)\\.)?(?:\\[[^\\]]+\\]|\\w+)$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    for (const QueryRow &r : query->rows) {
        // An unnamed calculation (SumOfAmount, Expr1000…) is not worked out here.
        if (r.attribute == Attr::Column && r.name1.isEmpty() && !field.match(r.expression.trimmed()).hasMatch())
            *open = true;
        if (r.attribute == Attr::Column)
            names << outputName(r);
        if (r.attribute == Attr::Options && (r.flag & Option::SelectAll)) {
            for (const QueryRow &t : query->rows) {
                if (t.attribute == Attr::Table && !t.name1.isEmpty())
                    names += outputNames(t.name1, depth + 1, open);
            }
        }
    }
    return names;
}

const SavedQuery *ViewsRowset::findQuery(const QString &name) const
{
    for (const SavedQuery &q : mQueries) {
        if (q.name.compare(name, Qt::CaseInsensitive) == 0)
            return &q;
    }
    return nullptr;
}

bool ViewsRowset::isTable(const QString &name) const
{
    for (const TableEntry &t : mDatabase.tables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::vector<ViewEntry> viewsRowset(const Database &database)
{
    const std::vector<SavedQuery> queries = readSavedQueries(database);
    return ViewsRowset(database, queries).rows();
}

} // namespace quarrow
