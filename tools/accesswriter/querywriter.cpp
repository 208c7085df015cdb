#include "querywriter.h"

#include <QHash>

namespace quarrow {

namespace {

enum Attribute : qint64 {
    StartMarker = 0,
    QueryType = 1,
    Parameter = 2,
    Options = 3,
    SourceDatabase = 4,
    FromTable = 5,
    OutputColumn = 6,
    Join = 7,
    Where = 8,
    GroupBy = 9,
    Having = 10,
    OrderBy = 11,
    EndMarker = 255
};

qint64 typeCode(QueryDesign::Kind kind)
{
    switch (kind) {
    case QueryDesign::Kind::Select:
        return 1;
    case QueryDesign::Kind::MakeTable:
        return 2;
    case QueryDesign::Kind::Append:
        return 3;
    case QueryDesign::Kind::Update:
        return 4;
    case QueryDesign::Kind::Delete:
        return 5;
    case QueryDesign::Kind::Crosstab:
        return 6;
    case QueryDesign::Kind::Ddl:
        return 7;
    case QueryDesign::Kind::PassThrough:
        return 8;
    case QueryDesign::Kind::Union:
        return 9;
    }
    return 1;
}

std::optional<qint64> parameterCode(const QString &type)
{
    static const QHash<QString, qint64> codes = {
        {QStringLiteral("value"), 0},      {QStringLiteral("bit"), 1},
        {QStringLiteral("byte"), 2},       {QStringLiteral("short"), 3},
        {QStringLiteral("long"), 4},       {QStringLiteral("currency"), 5},
        {QStringLiteral("ieeesingle"), 6}, {QStringLiteral("ieeedouble"), 7},
        {QStringLiteral("datetime"), 8},   {QStringLiteral("binary"), 9},
        {QStringLiteral("text"), 10},      {QStringLiteral("longbinary"), 11},
        {QStringLiteral("memo"), 12},      {QStringLiteral("guid"), 15}};
    const auto found = codes.find(type.toLower());
    if (found == codes.end())
        return std::nullopt;
    return *found;
}

Value text(const QString &s)
{
    return s.isEmpty() ? Value{} : Value{s};
}

// Builds rows with a per-attribute Order counter (4 bytes, big-endian).
class RowBuilder
{
public:
    explicit RowBuilder(qint32 objectId) : mObjectId(objectId) {}

    void add(Attribute attribute, qint64 flag = 0, const QString &name1 = {},
             const QString &name2 = {}, const QString &expression = {}, Value lvExtra = {})
    {
        const quint32 order = ++mCounters[qint64(attribute)];
        QByteArray orderBytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            orderBytes[i] = char((order >> (8 * (3 - i))) & 0xFF);
        mRows.push_back(Row{qint64(mObjectId), qint64(attribute), orderBytes, text(name1),
                            text(name2), text(expression), flag, lvExtra});
    }
    std::vector<Row> take() { return std::move(mRows); }

private:
    qint32 mObjectId;
    QHash<qint64, quint32> mCounters;
    std::vector<Row> mRows;
};

qint64 optionFlags(const QueryDesign &q)
{
    qint64 flags = 0;
    if (q.selectAll)
        flags |= 0x01;
    if (q.distinct.compare(QStringLiteral("DISTINCT"), Qt::CaseInsensitive) == 0)
        flags |= 0x02;
    if (q.distinct.compare(QStringLiteral("DISTINCTROW"), Qt::CaseInsensitive) == 0)
        flags |= 0x08;
    if (!q.top.isEmpty())
        flags |= 0x10;
    if (q.topPercent)
        flags |= 0x20;
    if (q.ownerAccess)
        flags |= 0x04;
    if (q.kind == QueryDesign::Kind::Union && !q.unionAll)
        flags |= 0x02;
    return flags;
}

void addBody(RowBuilder &rows, const QueryDesign &q)
{
    for (const QueryTable &t : q.tables)
        rows.add(FromTable, 0, t.name, t.alias, t.expression);
    for (const QueryColumn &c : q.columns)
        rows.add(OutputColumn, c.flag, c.alias, c.target, c.expression);
    for (const QueryJoin &j : q.joins)
        rows.add(Join, qint64(j.kind), j.left, j.right, j.on);
    if (!q.where.isEmpty())
        rows.add(Where, 0, {}, {}, q.where);
    for (const QueryColumn &g : q.groupBy)
        rows.add(GroupBy, g.flag, {}, {}, g.expression);
    if (!q.having.isEmpty())
        rows.add(Having, 0, {}, {}, q.having);
    for (const QueryOrder &o : q.orderBy)
        rows.add(OrderBy, 0, o.descending ? QStringLiteral("D") : QString(), {}, o.expression);
}

} // namespace

std::vector<ColumnDesign> msysQueriesColumns()
{
    return {{QStringLiteral("ObjectId"), ColumnType::Long},
            {QStringLiteral("Attribute"), ColumnType::Byte},
            {QStringLiteral("Order"), ColumnType::Binary, 510},
            {QStringLiteral("Name1"), ColumnType::Text, 255, 18, 0, false, false},
            {QStringLiteral("Name2"), ColumnType::Text, 255, 18, 0, false, false},
            {QStringLiteral("Expression"), ColumnType::Memo},
            {QStringLiteral("Flag"), ColumnType::Integer},
            {QStringLiteral("LvExtra"), ColumnType::Long}};
}

std::vector<Row> queryRows(const QueryDesign &q, qint32 objectId, QString *error)
{
    RowBuilder rows(objectId);
    rows.add(StartMarker);
    const bool targeted = q.kind == QueryDesign::Kind::MakeTable || q.kind == QueryDesign::Kind::Append;
    if (targeted && q.target.isEmpty())
        *error = QStringLiteral("query '%1' needs a target table").arg(q.name);
    if ((q.kind == QueryDesign::Kind::Ddl || q.kind == QueryDesign::Kind::PassThrough) &&
        q.sql.isEmpty())
        *error = QStringLiteral("query '%1' needs its SQL text").arg(q.name);
    if (q.kind == QueryDesign::Kind::Union && q.unionParts.size() < 2)
        *error = QStringLiteral("query '%1' needs two union parts").arg(q.name);
    if (q.kind == QueryDesign::Kind::PassThrough)
        rows.add(QueryType, typeCode(q.kind), q.connect, {}, q.sql);
    else if (q.kind == QueryDesign::Kind::Ddl)
        rows.add(QueryType, typeCode(q.kind), {}, {}, q.sql);
    else
        rows.add(QueryType, typeCode(q.kind), targeted ? q.target : QString(),
                 targeted ? q.targetDatabase : QString());
    for (const QueryParameter &p : q.parameters) {
        const auto code = parameterCode(p.type);
        if (!code)
            *error = QStringLiteral("query '%1': unknown parameter type '%2'").arg(q.name, p.type);
        rows.add(Parameter, code.value_or(0), p.name, {}, {},
                 code == 10 ? Value{qint64(p.size)} : Value{});
    }
    if (q.kind != QueryDesign::Kind::Ddl && q.kind != QueryDesign::Kind::PassThrough) {
        rows.add(Options, optionFlags(q), q.top);
        if (q.sourceDatabase)
            rows.add(SourceDatabase, 0, *q.sourceDatabase);
        if (q.kind == QueryDesign::Kind::Union) {
            for (int i = 0; i < q.unionParts.size(); ++i)
                rows.add(FromTable, 0, {}, QStringLiteral("X7YZ_____%1").arg(i + 1),
                         q.unionParts[i]);
            for (const QueryOrder &o : q.orderBy)
                rows.add(OrderBy, 0, o.descending ? QStringLiteral("D") : QString(), {},
                         o.expression);
        } else {
            addBody(rows, q);
        }
    }
    rows.add(EndMarker);
    return rows.take();
}

quint32 queryObjectFlags(const QueryDesign &query)
{
    static const quint32 bits[] = {0, 80, 64, 48, 32, 16, 96, 112, 128};
    return bits[int(query.kind)] | (query.hidden ? 0x08 : 0);
}

} // namespace quarrow
