#include "savedquery.h"

#include "access/cursor.h"
#include "access/database.h"
#include "fromclause.h"
#include "queryattributes.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <memory>

namespace quarrow {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

SavedQuery::Kind kindFromTypeRow(int code)
{
    static const SavedQuery::Kind kinds[] = {
        SavedQuery::Kind::Unknown,   SavedQuery::Kind::Select,  SavedQuery::Kind::MakeTable,
        SavedQuery::Kind::Append,    SavedQuery::Kind::Update,  SavedQuery::Kind::Delete,
        SavedQuery::Kind::Crosstab,  SavedQuery::Kind::Ddl,     SavedQuery::Kind::PassThrough,
        SavedQuery::Kind::Union};
    return code >= 1 && code <= 9 ? kinds[code] : SavedQuery::Kind::Unknown;
}

// The kind the catalog's flags give (low byte & 0xF0), when no type row says.
SavedQuery::Kind kindFromObjectFlags(uint32_t flags)
{
    switch (flags & 0xF0) {
    case 0:
        return SavedQuery::Kind::Select;
    case 16:
        return SavedQuery::Kind::Crosstab;
    case 32:
        return SavedQuery::Kind::Delete;
    case 48:
        return SavedQuery::Kind::Update;
    case 64:
        return SavedQuery::Kind::Append;
    case 80:
        return SavedQuery::Kind::MakeTable;
    case 96:
        return SavedQuery::Kind::Ddl;
    case 112:
        return SavedQuery::Kind::PassThrough;
    case 128:
        return SavedQuery::Kind::Union;
    default:
        return SavedQuery::Kind::Unknown;
    }
}

QString parameterTypeName(int code)
{
    static const QHash<int, QString> names = {
        {0, QStringLiteral("Value")},       {1, QStringLiteral("Bit")},
        {2, QStringLiteral("Byte")},        {3, QStringLiteral("Short")},
        {4, QStringLiteral("Long")},        {5, QStringLiteral("Currency")},
        {6, QStringLiteral("IEEESingle")},  {7, QStringLiteral("IEEEDouble")},
        {8, QStringLiteral("DateTime")},    {9, QStringLiteral("Binary")},
        {10, QStringLiteral("Text")},       {11, QStringLiteral("LongBinary")},
        {12, QStringLiteral("Memo")},       {15, QStringLiteral("Guid")},
        {16, QStringLiteral("Decimal")}};
    return names.value(code, QStringLiteral("Value"));
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isPlainWord(const QString &name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), isWordCharacter);
}

// A table, alias or column name as Access prints it: bracketed unless it is
// a plain word.
QString bracketed(const QString &name)
{
    return isPlainWord(name) ? name : QLatin1Char('[') + name + QLatin1Char(']');
}

// A parameter's name: kept when already bracketed; a form reference stored
// without brackets (Forms!Sales Dialog!Begin) gets them on every part.
QString parameterName(const QString &name)
{
    if (name.startsWith(QLatin1Char('[')))
        return name;
    if (name.contains(QLatin1Char('!'))) {
        QStringList parts = name.split(QLatin1Char('!'));
        for (QString &part : parts)
            part = QLatin1Char('[') + part + QLatin1Char(']');
        return parts.join(QLatin1Char('!'));
    }
    return bracketed(name);
}

QString stripTrailingNuls(QString text)
{
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

bool endsInSpace(const QString &text)
{
    return !text.isEmpty() && text.back().isSpace();
}

// Reads the rows of one query kind at a time; the rows are sorted already.
class Rows
{
public:
    explicit Rows(const SavedQuery &query) : mRows(query.rows) {}

    std::vector<const QueryRow *> of(int attribute) const
    {
        std::vector<const QueryRow *> out;
        for (const QueryRow &r : mRows) {
            if (r.attribute == attribute)
                out.push_back(&r);
        }
        return out;
    }
    const QueryRow *first(int attribute) const
    {
        for (const QueryRow &r : mRows) {
            if (r.attribute == attribute)
                return &r;
        }
        return nullptr;
    }
    int options() const
    {
        const QueryRow *r = first(Attr::Options);
        return r ? r->flag : 0;
    }

private:
    const std::vector<QueryRow> &mRows;
};

// A FROM item as Access prints it; a derived table's SELECT in parentheses,
// as Access 2007 on shows it.
QString tableText(const QueryRow &row)
{
    if (row.name1.isEmpty() && !row.expression.isEmpty()) {
        const QString inner = row.expression.trimmed();
        return (inner.startsWith(QLatin1Char('(')) ? inner : QLatin1Char('(') + inner + QLatin1Char(')')) +
               QStringLiteral("  AS ") + bracketed(row.name2);
    }
    QString text = bracketed(row.name1);
    if (!row.name2.isEmpty())
        text += QStringLiteral(" AS ") + bracketed(row.name2);
    return text;
}

QString fromItems(const Rows &rows)
{
    return buildFromClause(rows.of(Attr::Table), rows.of(Attr::Join), tableText,
                           [](const QString &condition) { return condition; });
}

QString columnText(const QueryRow &column)
{
    QString text = column.expression;
    if (!column.name1.isEmpty())
        text += QStringLiteral(" AS ") + bracketed(column.name1);
    return text;
}

// "DISTINCT TOP 10 PERCENT " and the like, for the SELECT or DELETE line.
QString predicates(const Rows &rows)
{
    const int options = rows.options();
    QString out;
    if (options & Option::Distinct)
        out += QStringLiteral("DISTINCT ");
    else if (options & Option::DistinctRow)
        out += QStringLiteral("DISTINCTROW ");
    if (options & Option::Top) {
        const QueryRow *o = rows.first(Attr::Options);
        out += QStringLiteral("TOP ") + o->name1 + QLatin1Char(' ');
        if (options & Option::Percent)
            out += QStringLiteral("PERCENT ");
    }
    return out;
}

// The column list, with "*" after the listed columns when all fields are output.
QString columnList(const Rows &rows, const std::vector<const QueryRow *> &columns)
{
    QStringList parts;
    for (const QueryRow *c : columns)
        parts << columnText(*c);
    if (rows.options() & Option::SelectAll)
        parts << QStringLiteral("*");
    return parts.join(QStringLiteral(", "));
}

// " IN 'path' [type]" for a source or target in another database.
QString externalDatabase(const QString &path, const QString &type)
{
    if (path.isEmpty() && type.isEmpty())
        return {};
    QString out = QStringLiteral(" IN '") + path + QLatin1Char('\'');
    if (!type.isEmpty())
        out += QStringLiteral(" [") + type + QLatin1Char(']');
    return out;
}

QString fromClause(const Rows &rows)
{
    QString out = kCrLf + QStringLiteral("FROM ") + fromItems(rows);
    if (const QueryRow *in = rows.first(Attr::ExternalSource))
        out += externalDatabase(in->name1, in->expression);
    return out;
}

QString whereClause(const Rows &rows)
{
    const QueryRow *w = rows.first(Attr::Where);
    return w ? kCrLf + QStringLiteral("WHERE ") + w->expression : QString();
}

QString groupByClause(const Rows &rows, bool crosstab)
{
    QStringList items;
    for (const QueryRow *g : rows.of(Attr::GroupBy)) {
        if (!crosstab || g->flag != CrosstabRole::Pivot) // a crosstab's pivot is printed by PIVOT
            items << g->expression;
    }
    QString out;
    if (!items.isEmpty())
        out += kCrLf + QStringLiteral("GROUP BY ") + items.join(QStringLiteral(", "));
    if (const QueryRow *h = rows.first(Attr::Having))
        out += kCrLf + QStringLiteral("HAVING ") + h->expression;
    return out;
}

QString orderByClause(const Rows &rows)
{
    QStringList items;
    for (const QueryRow *o : rows.of(Attr::OrderBy))
        items << o->expression + (o->name1.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0
                                      ? QStringLiteral(" DESC")
                                      : QString());
    return items.isEmpty() ? QString() : kCrLf + QStringLiteral("ORDER BY ") + items.join(QStringLiteral(", "));
}

std::vector<const QueryRow *> columnsWithFlag(const Rows &rows, int flag)
{
    std::vector<const QueryRow *> out;
    for (const QueryRow *c : rows.of(Attr::Column)) {
        if (c->flag == flag)
            out.push_back(c);
    }
    return out;
}

QString selectBody(const Rows &rows, const QString &into = {})
{
    return QStringLiteral("SELECT ") + predicates(rows) + columnList(rows, rows.of(Attr::Column)) + into +
           fromClause(rows) + whereClause(rows) + groupByClause(rows, false) + orderByClause(rows);
}

QString makeTableBody(const Rows &rows)
{
    const QueryRow *type = rows.first(Attr::Type);
    QString into = QStringLiteral(" INTO ") + bracketed(type->name1) +
                   externalDatabase(type->name2, type->expression);
    return selectBody(rows, into);
}

QString appendBody(const Rows &rows)
{
    const QueryRow *type = rows.first(Attr::Type);
    QString out = QStringLiteral("INSERT INTO ") + bracketed(type->name1) +
                  externalDatabase(type->name2, type->expression);
    std::vector<const QueryRow *> selected;
    std::vector<const QueryRow *> values;
    QStringList targets;
    for (const QueryRow *c : rows.of(Attr::Column)) {
        (c->flag & kValuesItem ? values : selected).push_back(c);
        if (!c->name2.isEmpty())
            targets << c->name2;
    }
    if (!targets.isEmpty())
        out += QStringLiteral(" ( ") + targets.join(QStringLiteral(", ")) + QStringLiteral(" )");
    if (!values.empty()) {
        QStringList items;
        for (const QueryRow *v : values)
            items << v->expression;
        return out + kCrLf + QStringLiteral("VALUES (") + items.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return out + kCrLf + QStringLiteral("SELECT ") + predicates(rows) + columnList(rows, selected) +
           fromClause(rows) + whereClause(rows) + groupByClause(rows, false) + orderByClause(rows);
}

QString updateBody(const Rows &rows)
{
    QStringList sets;
    for (const QueryRow *c : rows.of(Attr::Column))
        sets << c->name2 + QStringLiteral(" = ") + c->expression;
    QString out = QStringLiteral("UPDATE ");
    if (rows.options() & Option::DistinctRow)
        out += QStringLiteral("DISTINCTROW ");
    return out + fromItems(rows) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
           whereClause(rows);
}

QString deleteBody(const Rows &rows)
{
    QString out = QStringLiteral("DELETE ");
    if (rows.options() & Option::DistinctRow)
        out += QStringLiteral("DISTINCTROW ");
    return out + columnList(rows, rows.of(Attr::Column)) + fromClause(rows) + whereClause(rows);
}

QString crosstabBody(const Rows &rows)
{
    QStringList values;
    for (const QueryRow *c : columnsWithFlag(rows, 0))
        values << columnText(*c);
    QString pivot;
    if (auto pivots = columnsWithFlag(rows, 1); !pivots.empty())
        pivot = pivots.front()->expression;
    return QStringLiteral("TRANSFORM ") + values.join(QStringLiteral(", ")) + kCrLf + QStringLiteral("SELECT ") +
           predicates(rows) + columnList(rows, columnsWithFlag(rows, 2)) + fromClause(rows) + whereClause(rows) +
           groupByClause(rows, true) + orderByClause(rows) + kCrLf + QStringLiteral("PIVOT ") + pivot;
}

// Each half is stored whole; Access adds only "UNION [ALL] " between them.
QString unionBody(const Rows &rows)
{
    const bool all = !(rows.options() & Option::Distinct);
    QString out;
    for (const QueryRow *half : rows.of(Attr::Table)) {
        if (out.isEmpty()) {
            out = half->expression;
            continue;
        }
        if (!endsInSpace(out))
            out += kCrLf;
        out += QStringLiteral("UNION ") + (all ? QStringLiteral("ALL ") : QString()) + half->expression;
    }
    const QString order = orderByClause(rows);
    if (!order.isEmpty())
        out += endsInSpace(out) ? order.mid(2) : order;
    return out;
}

QString parameterLine(const Rows &rows)
{
    QStringList items;
    for (const QueryRow *p : rows.of(Attr::Parameter)) {
        QString type = parameterTypeName(p->flag);
        if (p->flag == 10 && p->lvExtra > 0)
            type += QStringLiteral(" ( ") + QString::number(p->lvExtra) + QStringLiteral(" )");
        items << parameterName(p->name1) + QLatin1Char(' ') + type;
    }
    return items.isEmpty() ? QString() : QStringLiteral("PARAMETERS ") + items.join(QStringLiteral(", ")) +
                                              QLatin1Char(';') + kCrLf;
}

int intValue(const std::optional<QString> &text)
{
    return text ? text->toInt() : 0;
}

} // namespace

bool SavedQuery::isRecordSource() const
{
    return name.startsWith(QLatin1String("~sq_"));
}

bool SavedQuery::returnsRows() const
{
    return kind == Kind::Select || kind == Kind::Union || kind == Kind::Crosstab;
}

QString kindName(SavedQuery::Kind kind)
{
    switch (kind) {
    case SavedQuery::Kind::Select:
        return QStringLiteral("select");
    case SavedQuery::Kind::MakeTable:
        return QStringLiteral("make-table");
    case SavedQuery::Kind::Append:
        return QStringLiteral("append");
    case SavedQuery::Kind::Update:
        return QStringLiteral("update");
    case SavedQuery::Kind::Delete:
        return QStringLiteral("delete");
    case SavedQuery::Kind::Crosstab:
        return QStringLiteral("crosstab");
    case SavedQuery::Kind::Ddl:
        return QStringLiteral("DDL");
    case SavedQuery::Kind::PassThrough:
        return QStringLiteral("pass-through");
    case SavedQuery::Kind::Union:
        return QStringLiteral("union");
    case SavedQuery::Kind::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::vector<SavedQuery> readSavedQueries(const Database &database)
{
    std::vector<SavedQuery> queries;
    std::map<uint32_t, size_t> byId;
    for (const CatalogObject &object : database.objects()) {
        if (object.type != 5)
            continue;
        byId[object.id] = queries.size();
        queries.push_back(SavedQuery{object.name, object.id, object.flags, SavedQuery::Kind::Unknown, {}});
    }
    const bool hasTable = std::any_of(database.tables().begin(), database.tables().end(), [](const TableEntry &t) {
        return t.name.compare(QLatin1String("MSysQueries"), Qt::CaseInsensitive) == 0;
    });
    if (!queries.empty() && hasTable) {
        std::unique_ptr<Cursor> cursor = database.openTable(QStringLiteral("MSysQueries"));
        std::map<QString, int> field;
        for (int i = 0; i < cursor->fieldCount(); ++i)
            field[cursor->fieldName(i).toLower()] = i;
        auto text = [&](const char *name) -> std::optional<QString> {
            const auto f = field.find(QLatin1String(name));
            return f == field.end() ? std::nullopt : cursor->value(f->second);
        };
        std::vector<uint8_t> bytes;
        for (; !cursor->eof(); cursor->moveNext()) {
            if (!cursor->hasRow())
                continue;
            const auto owner = byId.find(uint32_t(intValue(text("objectid"))));
            if (owner == byId.end())
                continue;
            QueryRow row;
            row.attribute = intValue(text("attribute"));
            row.flag = intValue(text("flag"));
            row.name1 = text("name1").value_or(QString());
            row.name2 = text("name2").value_or(QString());
            row.expression = stripTrailingNuls(text("expression").value_or(QString()));
            row.lvExtra = intValue(text("lvextra"));
            if (const auto f = field.find(QStringLiteral("order")); f != field.end() && cursor->bytes(f->second, bytes))
                row.order = QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
            queries[owner->second].rows.push_back(std::move(row));
        }
    }
    for (SavedQuery &q : queries) {
        std::stable_sort(q.rows.begin(), q.rows.end(), [](const QueryRow &a, const QueryRow &b) {
            return a.attribute != b.attribute ? a.attribute < b.attribute : a.order < b.order;
        });
        const auto type = std::find_if(q.rows.begin(), q.rows.end(),
                                       [](const QueryRow &r) { return r.attribute == Attr::Type; });
        q.kind = type != q.rows.end() ? kindFromTypeRow(type->flag) : SavedQuery::Kind::Unknown;
        if (q.kind == SavedQuery::Kind::Unknown)
            q.kind = kindFromObjectFlags(q.objectFlags);
    }
    return queries;
}

QString sqlText(const SavedQuery &query)
{
    const Rows rows(query);
    if (query.kind == SavedQuery::Kind::Ddl || query.kind == SavedQuery::Kind::PassThrough) {
        const QueryRow *type = rows.first(Attr::Type);
        return type ? type->expression : QString();
    }
    QString body;
    switch (query.kind) {
    case SavedQuery::Kind::MakeTable:
        body = rows.first(Attr::Type) ? makeTableBody(rows) : selectBody(rows);
        break;
    case SavedQuery::Kind::Append:
        body = rows.first(Attr::Type) ? appendBody(rows) : selectBody(rows);
        break;
    case SavedQuery::Kind::Update:
        body = updateBody(rows);
        break;
    case SavedQuery::Kind::Delete:
        body = deleteBody(rows);
        break;
    case SavedQuery::Kind::Crosstab:
        body = crosstabBody(rows);
        break;
    case SavedQuery::Kind::Union:
        body = unionBody(rows);
        break;
    default:
        body = selectBody(rows);
        break;
    }
    if (rows.options() & Option::OwnerAccess)
        body += kCrLf + QStringLiteral("WITH OWNERACCESS OPTION");
    return parameterLine(rows) + body + QLatin1Char(';') + kCrLf;
}

} // namespace quarrow
