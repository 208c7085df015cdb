#include "designjson.h"

#include "valueencoding.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace quarrow {

namespace {

// Collects the first error with its path; later calls are ignored.
struct Context
{
    QString error;
    bool failed() const { return !error.isEmpty(); }
    void fail(const QString &path, const QString &message)
    {
        if (error.isEmpty())
            error = path + QStringLiteral(": ") + message;
    }
};

std::optional<ColumnType> columnType(const QString &name)
{
    static const QHash<QString, ColumnType> types = {
        {QStringLiteral("boolean"), ColumnType::Boolean},
        {QStringLiteral("yesno"), ColumnType::Boolean},
        {QStringLiteral("byte"), ColumnType::Byte},
        {QStringLiteral("integer"), ColumnType::Integer},
        {QStringLiteral("long"), ColumnType::Long},
        {QStringLiteral("currency"), ColumnType::Currency},
        {QStringLiteral("single"), ColumnType::Single},
        {QStringLiteral("double"), ColumnType::Double},
        {QStringLiteral("datetime"), ColumnType::DateTime},
        {QStringLiteral("binary"), ColumnType::Binary},
        {QStringLiteral("text"), ColumnType::Text},
        {QStringLiteral("memo"), ColumnType::Memo},
        {QStringLiteral("ole"), ColumnType::Ole},
        {QStringLiteral("guid"), ColumnType::Guid},
        {QStringLiteral("decimal"), ColumnType::Decimal},
        {QStringLiteral("bigint"), ColumnType::BigInt},
        {QStringLiteral("attachment"), ColumnType::Attachment}};
    const auto found = types.find(name.toLower());
    if (found == types.end())
        return std::nullopt;
    return *found;
}

std::optional<DateTimeValue> parseDate(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return accessDate(date, m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
}

// {"repeat": "ab", "times": 3} -> "ababab"; {"hex": "..."}; {"repeatHex": "..", "times": n}.
std::optional<QString> textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    const QJsonObject o = v.toObject();
    if (o.contains(QStringLiteral("repeat")))
        return o.value(QStringLiteral("repeat"))
            .toString()
            .repeated(o.value(QStringLiteral("times")).toInt(1));
    return std::nullopt;
}

std::optional<QByteArray> bytesOf(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    if (o.contains(QStringLiteral("hex")))
        return QByteArray::fromHex(o.value(QStringLiteral("hex")).toString().toLatin1());
    if (o.contains(QStringLiteral("repeatHex")))
        return QByteArray::fromHex(o.value(QStringLiteral("repeatHex")).toString().toLatin1())
            .repeated(o.value(QStringLiteral("times")).toInt(1));
    if (o.contains(QStringLiteral("text")))
        return o.value(QStringLiteral("text")).toString().toUtf8();
    return std::nullopt;
}

Value parseValue(const QJsonValue &v, const ColumnDesign &column, const QString &path, Context &ctx)
{
    if (v.isNull() || v.isUndefined())
        return {};
    auto bad = [&](const char *what) {
        ctx.fail(path, QStringLiteral("expected %1").arg(QLatin1String(what)));
        return Value{};
    };
    switch (column.type) {
    case ColumnType::Boolean:
        return v.isBool() ? Value{v.toBool()} : bad("true or false");
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::BigInt:
        if (v.isDouble() && v.toDouble() == std::floor(v.toDouble()))
            return qint64(v.toDouble());
        if (v.isString()) {
            bool ok = false;
            const qint64 n = v.toString().toLongLong(&ok);
            if (ok)
                return n;
        }
        return bad("an integer");
    case ColumnType::Currency:
        if (v.isDouble())
            return CurrencyValue{qint64(std::llround(v.toDouble() * 10000))};
        if (auto c = parseCurrency(v.toString()))
            return *c;
        return bad("an amount with at most 4 decimals");
    case ColumnType::Single:
    case ColumnType::Double:
        return v.isDouble() ? Value{v.toDouble()} : bad("a number");
    case ColumnType::DateTime:
        if (v.isDouble())
            return DateTimeValue{v.toDouble()};
        if (auto d = parseDate(v.toString()))
            return *d;
        return bad("a date YYYY-MM-DD[THH:MM[:SS]] or a day number");
    case ColumnType::Text:
    case ColumnType::Memo:
        if (auto t = textOf(v))
            return *t;
        return bad("text or {\"repeat\": text, \"times\": n}");
    case ColumnType::Binary:
    case ColumnType::Ole:
    case ColumnType::AccessObjectsData:
        if (auto b = bytesOf(v))
            return *b;
        return bad("{\"hex\": ...}, {\"repeatHex\": ..., \"times\": n} or {\"text\": ...}");
    case ColumnType::Guid: {
        const QUuid uuid(v.toString());
        return uuid.isNull() ? bad("a GUID {xxxxxxxx-...}") : Value{uuid};
    }
    case ColumnType::Attachment: {
        if (!v.isArray())
            return bad("a list of {\"name\", \"type\", \"hex\" or \"text\", \"compressed\"}");
        AttachmentList files;
        for (const QJsonValue &f : v.toArray()) {
            const QJsonObject o = f.toObject();
            const auto data = bytesOf(f);
            if (!data)
                return bad("attachment data as \"hex\" or \"text\"");
            files.push_back({o.value(QStringLiteral("name")).toString(),
                             o.value(QStringLiteral("type")).toString(), *data,
                             o.value(QStringLiteral("compressed")).toBool(false)});
        }
        return files;
    }
    case ColumnType::Decimal:
        if (v.isString())
            return DecimalValue{v.toString()};
        if (v.isDouble())
            return DecimalValue{QString::number(v.toDouble(), 'g', 17)};
        return bad("a decimal number as text");
    }
    return {};
}

ColumnDesign parseColumn(const QJsonObject &o, const QString &path, Context &ctx)
{
    ColumnDesign c;
    c.name = o.value(QStringLiteral("name")).toString();
    const auto type = columnType(o.value(QStringLiteral("type")).toString());
    if (!type)
        ctx.fail(path, QStringLiteral("unknown column type '%1'")
                           .arg(o.value(QStringLiteral("type")).toString()));
    c.type = type.value_or(ColumnType::Text);
    c.size = o.value(QStringLiteral("size")).toInt(255);
    c.precision = o.value(QStringLiteral("precision")).toInt(18);
    c.scale = o.value(QStringLiteral("scale")).toInt(0);
    c.autoNumber = o.value(QStringLiteral("autoNumber")).toBool(false);
    c.compressible = o.value(QStringLiteral("compressible")).toBool(true);
    return c;
}

// Rows of cells, each row as long as the column list.
std::vector<Row> parseRows(const QJsonArray &rows, const std::vector<ColumnDesign> &columns,
                           const QString &path, Context &ctx)
{
    std::vector<Row> out;
    for (int r = 0; r < rows.size() && !ctx.failed(); ++r) {
        const QJsonArray cells = rows[r].toArray();
        const QString rowPath = path + QStringLiteral("[%1]").arg(r);
        if (cells.size() != qsizetype(columns.size())) {
            ctx.fail(
                rowPath,
                QStringLiteral("%1 values for %2 columns").arg(cells.size()).arg(columns.size()));
            break;
        }
        Row row;
        for (int c = 0; c < cells.size(); ++c)
            row.push_back(parseValue(cells[c], columns[size_t(c)],
                                     rowPath + QStringLiteral("[%1]").arg(c), ctx));
        out.push_back(std::move(row));
    }
    return out;
}

TableDesign parseTable(const QJsonObject &o, const QString &path, Context &ctx)
{
    TableDesign t;
    t.name = o.value(QStringLiteral("name")).toString();
    t.hidden = o.value(QStringLiteral("hidden")).toBool(false);
    t.accessSystem = o.value(QStringLiteral("system")).toBool(false);
    if (o.contains(QStringLiteral("flags")))
        t.flags = quint32(o.value(QStringLiteral("flags")).toDouble());
    const QJsonArray columns = o.value(QStringLiteral("columns")).toArray();
    for (int i = 0; i < columns.size(); ++i)
        t.columns.push_back(
            parseColumn(columns[i].toObject(), path + QStringLiteral(".columns[%1]").arg(i), ctx));
    t.rows = parseRows(o.value(QStringLiteral("rows")).toArray(), t.columns,
                       path + QStringLiteral(".rows"), ctx);
    for (const QJsonValue &v : o.value(QStringLiteral("deletedRows")).toArray())
        t.deletedRows.push_back(v.toInteger());
    for (const QJsonValue &v : o.value(QStringLiteral("overflowRows")).toArray())
        t.overflowRows.push_back(v.toInteger());
    t.staleRows = parseRows(o.value(QStringLiteral("staleRows")).toArray(), t.columns,
                            path + QStringLiteral(".staleRows"), ctx);
    return t;
}

QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &s : v.toArray())
        out << s.toString();
    return out;
}

std::optional<QueryDesign::Kind> queryKind(const QString &name)
{
    static const QHash<QString, QueryDesign::Kind> kinds = {
        {QStringLiteral("select"), QueryDesign::Kind::Select},
        {QStringLiteral("maketable"), QueryDesign::Kind::MakeTable},
        {QStringLiteral("append"), QueryDesign::Kind::Append},
        {QStringLiteral("update"), QueryDesign::Kind::Update},
        {QStringLiteral("delete"), QueryDesign::Kind::Delete},
        {QStringLiteral("crosstab"), QueryDesign::Kind::Crosstab},
        {QStringLiteral("ddl"), QueryDesign::Kind::Ddl},
        {QStringLiteral("passthrough"), QueryDesign::Kind::PassThrough},
        {QStringLiteral("union"), QueryDesign::Kind::Union}};
    const auto found = kinds.find(name.toLower());
    if (found == kinds.end())
        return std::nullopt;
    return *found;
}

QueryColumn parseQueryColumn(const QJsonValue &v)
{
    if (v.isString())
        return {v.toString(), {}, {}, 0};
    const QJsonObject o = v.toObject();
    return {o.value(QStringLiteral("expression")).toString(),
            o.value(QStringLiteral("alias")).toString(),
            o.value(QStringLiteral("target")).toString(), o.value(QStringLiteral("flag")).toInt(0)};
}

QueryDesign parseQuery(const QJsonObject &o, const QString &path, Context &ctx)
{
    QueryDesign q;
    auto str = [&](const char *key) { return o.value(QLatin1String(key)).toString(); };
    q.name = str("name");
    const auto kind = queryKind(o.value(QStringLiteral("kind")).toString(QStringLiteral("select")));
    if (!kind)
        ctx.fail(path, QStringLiteral("unknown query kind '%1'").arg(str("kind")));
    q.kind = kind.value_or(QueryDesign::Kind::Select);
    q.hidden = o.value(QStringLiteral("hidden")).toBool(false);
    q.distinct = str("distinct");
    q.top = o.value(QStringLiteral("top")).isDouble()
                ? QString::number(o.value(QStringLiteral("top")).toInt())
                : str("top");
    q.topPercent = o.value(QStringLiteral("percent")).toBool(false);
    q.selectAll = o.value(QStringLiteral("selectAll")).toBool(false);
    for (const QJsonValue &p : o.value(QStringLiteral("parameters")).toArray()) {
        const QJsonObject po = p.toObject();
        q.parameters.push_back({po.value(QStringLiteral("name")).toString(),
                                po.value(QStringLiteral("type")).toString(QStringLiteral("Text")),
                                po.value(QStringLiteral("size")).toInt(255)});
    }
    for (const QJsonValue &t : o.value(QStringLiteral("from")).toArray()) {
        if (t.isString()) {
            q.tables.push_back({t.toString(), {}, {}});
            continue;
        }
        const QJsonObject to = t.toObject();
        q.tables.push_back({to.value(QStringLiteral("table")).toString(),
                            to.value(QStringLiteral("alias")).toString(),
                            to.value(QStringLiteral("expression")).toString()});
    }
    for (const QJsonValue &j : o.value(QStringLiteral("joins")).toArray()) {
        const QJsonObject jo = j.toObject();
        const QString type =
            jo.value(QStringLiteral("type")).toString(QStringLiteral("inner")).toLower();
        QueryJoin join;
        join.kind = type == QStringLiteral("left")    ? QueryJoin::Left
                    : type == QStringLiteral("right") ? QueryJoin::Right
                                                      : QueryJoin::Inner;
        join.left = jo.value(QStringLiteral("left")).toString();
        join.right = jo.value(QStringLiteral("right")).toString();
        join.on = jo.value(QStringLiteral("on")).toString();
        q.joins.push_back(join);
    }
    for (const QJsonValue &c : o.value(QStringLiteral("columns")).toArray())
        q.columns.push_back(parseQueryColumn(c));
    q.where = str("where");
    for (const QJsonValue &g : o.value(QStringLiteral("groupBy")).toArray())
        q.groupBy.push_back(parseQueryColumn(g));
    q.having = str("having");
    for (const QJsonValue &s : o.value(QStringLiteral("orderBy")).toArray()) {
        if (s.isString())
            q.orderBy.push_back({s.toString(), false});
        else
            q.orderBy.push_back({s.toObject().value(QStringLiteral("expression")).toString(),
                                 s.toObject().value(QStringLiteral("descending")).toBool(false)});
    }
    q.target = str("target");
    q.targetDatabase = str("targetDatabase");
    q.sql = str("sql");
    q.connect = str("connect");
    q.unionParts = strings(o.value(QStringLiteral("unionParts")));
    q.unionAll = o.value(QStringLiteral("unionAll")).toBool(false);
    return q;
}

std::optional<AccessFormat> formatOf(const QString &name)
{
    static const QHash<QString, AccessFormat> formats = {
        {QStringLiteral("jet4"), AccessFormat::Jet4},
        {QStringLiteral("ace12"), AccessFormat::Ace12},
        {QStringLiteral("ace14"), AccessFormat::Ace14},
        {QStringLiteral("ace16"), AccessFormat::Ace16},
        {QStringLiteral("ace17"), AccessFormat::Ace17},
        {QStringLiteral("jet3"), AccessFormat::Jet3}};
    const auto found = formats.find(name.toLower());
    if (found == formats.end())
        return std::nullopt;
    return *found;
}

void parseObjects(const QJsonObject &root, DatabaseDesign &design, Context &ctx)
{
    for (const QJsonValue &m : root.value(QStringLiteral("modules")).toArray()) {
        const QJsonObject mo = m.toObject();
        const QString kind =
            mo.value(QStringLiteral("kind")).toString(QStringLiteral("standard")).toLower();
        ModuleDesign module;
        module.kind =
            kind == QStringLiteral("class") ? ModuleDesign::Kind::Class : ModuleDesign::Kind::Standard;
        if (kind != QStringLiteral("class") && kind != QStringLiteral("standard"))
            ctx.fail(
                QStringLiteral("modules"),
                QStringLiteral("kind must be standard or class (form code goes with the form)"));
        module.name = mo.value(QStringLiteral("name")).toString();
        module.code = strings(mo.value(QStringLiteral("code"))).join(QLatin1Char('\n'));
        design.modules.push_back(module);
    }
    const std::pair<const char *, DocumentDesign::Kind> kinds[] = {
        {"forms", DocumentDesign::Kind::Form},
        {"reports", DocumentDesign::Kind::Report},
        {"macros", DocumentDesign::Kind::Macro}};
    for (const auto &[key, kind] : kinds) {
        for (const QJsonValue &d : root.value(QLatin1String(key)).toArray()) {
            const QJsonObject doc = d.toObject();
            DocumentDesign document{kind, doc.value(QStringLiteral("name")).toString(), std::nullopt};
            if (doc.contains(QStringLiteral("code")))
                document.moduleCode =
                    strings(doc.value(QStringLiteral("code"))).join(QLatin1Char('\n'));
            design.documents.push_back(document);
        }
    }
    for (const QJsonValue &r : root.value(QStringLiteral("relationships")).toArray()) {
        const QJsonObject ro = r.toObject();
        design.relationships.push_back({ro.value(QStringLiteral("name")).toString(),
                                        ro.value(QStringLiteral("table")).toString(),
                                        strings(ro.value(QStringLiteral("columns"))),
                                        ro.value(QStringLiteral("referencedTable")).toString(),
                                        strings(ro.value(QStringLiteral("referencedColumns"))),
                                        ro.value(QStringLiteral("flags")).toInt(0)});
    }
    for (const QJsonValue &l : root.value(QStringLiteral("linkedTables")).toArray()) {
        const QJsonObject lo = l.toObject();
        design.linkedTables.push_back({lo.value(QStringLiteral("name")).toString(),
                                       lo.value(QStringLiteral("foreignName")).toString(),
                                       lo.value(QStringLiteral("database")).toString(),
                                       lo.value(QStringLiteral("connect")).toString()});
    }
}

} // namespace

std::optional<DatabaseDesign> parseDatabaseDesign(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        *error = QStringLiteral("not a JSON object: %1 at offset %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    Context ctx;
    DatabaseDesign design;
    const auto format =
        formatOf(root.value(QStringLiteral("format")).toString(QStringLiteral("jet4")));
    if (!format)
        ctx.fail(QStringLiteral("format"),
                 QStringLiteral("must be jet3, jet4, ace12, ace14, ace16 or ace17"));
    design.format = format.value_or(AccessFormat::Jet4);
    design.codePage = quint16(root.value(QStringLiteral("codePage")).toInt(1252));
    design.password = root.value(QStringLiteral("password")).toString();
    design.encodingKey = quint32(root.value(QStringLiteral("encodingKey")).toDouble(0));
    design.projectName =
        root.value(QStringLiteral("projectName")).toString(QStringLiteral("Database"));
    design.access2000Vba = root.value(QStringLiteral("access2000Vba")).toBool(false);
    if (root.contains(QStringLiteral("created"))) {
        const auto created = parseDate(root.value(QStringLiteral("created")).toString());
        if (!created)
            ctx.fail(QStringLiteral("created"),
                     QStringLiteral("expected a date YYYY-MM-DD[THH:MM[:SS]]"));
        design.created = created.value_or(design.created);
    }
    const QJsonArray tables = root.value(QStringLiteral("tables")).toArray();
    for (int i = 0; i < tables.size(); ++i)
        design.tables.push_back(
            parseTable(tables[i].toObject(), QStringLiteral("tables[%1]").arg(i), ctx));
    const QJsonArray queries = root.value(QStringLiteral("queries")).toArray();
    for (int i = 0; i < queries.size(); ++i)
        design.queries.push_back(
            parseQuery(queries[i].toObject(), QStringLiteral("queries[%1]").arg(i), ctx));
    parseObjects(root, design, ctx);
    if (ctx.failed()) {
        *error = ctx.error;
        return std::nullopt;
    }
    return design;
}

} // namespace quarrow
