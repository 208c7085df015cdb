#include "queryrunner.h"

#include "access/cursor.h"
#include "access/database.h"
#include "access/valuetext.h"
#include "fromclause.h"
#include "jetfunctions.h"

#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace quarrow {

namespace {

constexpr int kMaxDepth = 16;
// An output column made for one pivot value of a crosstab; its Name2 holds
// the SQLite condition that picks the value's rows.
constexpr int kPivotCell = 1006;

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString unbracketed(const QString &name)
{
    return name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')) ? name.mid(1, name.size() - 2) : name;
}

const char *declaredType(JetType type)
{
    switch (type) {
    case JetType::Boolean:
        return "BOOLEAN";
    case JetType::Byte:
    case JetType::Integer:
    case JetType::Long:
    case JetType::BigInt:
        return "INTEGER";
    case JetType::Currency:
        return "CURRENCY";
    case JetType::Single:
        return "SINGLE";
    case JetType::Double:
    case JetType::Numeric:
        return "DOUBLE";
    case JetType::DateTime:
        return "DATETIME";
    default:
        return "TEXT COLLATE JET";
    }
}

struct Statement
{
    sqlite3_stmt *handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// A field reference: "Table.Field", "[Table].[Field]", "[Field]" or "Field".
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

// Binds a stored number from its bytes (little-endian), without its text form.
void bindStored(sqlite3_stmt *stmt, int slot, JetType type, Cursor &cursor, int field, std::vector<uint8_t> &bytes)
{
    static const size_t sizes[] = {0, 0, 1, 2, 4, 8, 4, 8};
    const size_t size = sizes[size_t(type)];
    if (!cursor.bytes(field, bytes) || bytes.size() < size) {
        sqlite3_bind_null(stmt, slot);
        return;
    }
    switch (type) {
    case JetType::Byte:
        sqlite3_bind_int(stmt, slot, bytes[0]);
        return;
    case JetType::Integer: {
        int16_t v;
        std::memcpy(&v, bytes.data(), 2);
        sqlite3_bind_int(stmt, slot, v);
        return;
    }
    case JetType::Long: {
        int32_t v;
        std::memcpy(&v, bytes.data(), 4);
        sqlite3_bind_int(stmt, slot, v);
        return;
    }
    case JetType::Currency: {
        int64_t v;
        std::memcpy(&v, bytes.data(), 8);
        sqlite3_bind_double(stmt, slot, double(v) / 10000.0);
        return;
    }
    case JetType::Single: {
        float v;
        std::memcpy(&v, bytes.data(), 4);
        sqlite3_bind_double(stmt, slot, double(v));
        return;
    }
    default: {
        double v;
        std::memcpy(&v, bytes.data(), 8);
        sqlite3_bind_double(stmt, slot, v);
    }
    }
}

// What a result column's declared type says its numbers are.
JetType declaredJetType(const char *decl)
{
    const QLatin1String type(decl ? decl : "");
    if (type == QLatin1String("DATETIME"))
        return JetType::DateTime;
    if (type == QLatin1String("BOOLEAN"))
        return JetType::Boolean;
    if (type == QLatin1String("CURRENCY"))
        return JetType::Currency;
    if (type == QLatin1String("SINGLE"))
        return JetType::Single;
    return JetType::Double;
}

// The Jet type a column was declared with in the copy: nullopt for none.
std::optional<JetType> copiedType(const char *decl)
{
    const QLatin1String type(decl ? decl : "");
    if (type.startsWith(QLatin1String("TEXT")))
        return JetType::Text;
    if (type == QLatin1String("INTEGER"))
        return JetType::Long;
    if (type == QLatin1String("DOUBLE"))
        return JetType::Double;
    if (type.isEmpty())
        return std::nullopt;
    return declaredJetType(decl);
}

// The type whose text form a value takes: its column's for a number, the
// storage's otherwise.
JetType valueType(sqlite3_stmt *stmt, int i, JetType declared)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return declared == JetType::Double ? JetType::BigInt : declared;
    case SQLITE_FLOAT:
        return declared;
    default:
        return JetType::Text;
    }
}

void appendValue(sqlite3_stmt *stmt, int i, JetType type, QString &out)
{
    switch (type) {
    case JetType::DateTime:
        appendDateTime(sqlite3_column_double(stmt, i), out);
        break;
    case JetType::Boolean:
        out += sqlite3_column_double(stmt, i) != 0 ? QLatin1String("True") : QLatin1String("False");
        break;
    case JetType::Currency: {
        const long long scaled = std::llround(sqlite3_column_double(stmt, i) * 10000.0);
        appendScaled(scaled < 0, (unsigned __int128)(scaled < 0 ? -scaled : scaled), 4, out);
        break;
    }
    case JetType::Single:
        appendSingle(float(sqlite3_column_double(stmt, i)), out);
        break;
    case JetType::BigInt:
        appendInteger(sqlite3_column_int64(stmt, i), out);
        break;
    case JetType::Double:
        appendDouble(sqlite3_column_double(stmt, i), out);
        break;
    default:
        out += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    }
}

// " COLLATE JET" for a grouping or sorting key, unless the key is a field
// that holds numbers only: the sorter compares those faster without it.
template <class Source>
QString textCollation(const QString &expression, const std::vector<std::pair<QString, const Source *>> &sources)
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

// The sources (by the name the query uses for them, lowercased) whose
// fields an expression reads: qualified names, and bare names found in one
// source's columns.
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

// When a quoted text, a #date# or a [name] starts at `at`: the position of
// its closing character, or -1 when it never closes. Otherwise `at` itself.
qsizetype skipLiteral(const QString &text, qsizetype at)
{
    const QChar c = text[at];
    if (c != QLatin1Char('"') && c != QLatin1Char('\'') && c != QLatin1Char('#') && c != QLatin1Char('['))
        return at;
    return text.indexOf(c == QLatin1Char('[') ? QLatin1Char(']') : c, at + 1);
}

// Where each top-level keyword of `words` starts in a SELECT text (outside
// quotes, brackets, dates and parentheses), in text order.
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

// Splits at top-level commas.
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

} // namespace

QueryRunner::QueryRunner(const Database &database) : mDatabase(database), mQueries(readSavedQueries(database))
{
    // Memory statistics take a global lock on every allocation; nothing here
    // reads them. (Refused harmlessly once SQLite has started.)
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(configured);
    if (sqlite3_open_v2(":memory:", &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw QueryError(QStringLiteral("The query engine could not start."));
    // A double-quoted name that matches no column must fail, not become text.
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    registerJetFunctions(mDb);
    for (const SavedQuery &q : mQueries) {
        for (const QueryRow &r : q.rows) {
            if (r.attribute == 5 && !r.name1.isEmpty())
                mReadByQueries.insert(r.name1.toLower());
        }
    }
    // A scratch copy: no journal, no syncing, sorts and temporary results in
    // memory rather than in temporary files.
    exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY; "
                        "PRAGMA cache_size=-262144"));
}

QueryRunner::~QueryRunner()
{
    sqlite3_close_v2(mDb);
}

// SQLite's "no such column" is a name Access would ask for as a parameter.
void QueryRunner::fail(const QString &what)
{
    if (what.startsWith(QLatin1String("misuse of aggregate")))
        throw QueryError(QStringLiteral("Cannot have an aggregate function in the WHERE clause (%1).").arg(what));
    static const QRegularExpression unknown(QStringLiteral("^no such column: (.*)$"));
    if (const auto m = unknown.match(what); m.hasMatch())
        throw QueryError(QStringLiteral("No value given for one or more required parameters (unknown name %1).")
                             .arg(m.captured(1)));
    throw QueryError(what);
}

void QueryRunner::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(mDb, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "unknown failure");
        sqlite3_free(error);
        fail(message);
    }
}

const SavedQuery *QueryRunner::findQuery(const QString &name) const
{
    for (const SavedQuery &q : mQueries) {
        if (q.name.compare(name, Qt::CaseInsensitive) == 0)
            return &q;
    }
    return nullptr;
}

const QueryRunner::Source &QueryRunner::source(const QString &name, int depth)
{
    const QString key = name.toLower();
    if (const auto found = mSources.find(key); found != mSources.end()) {
        if (depth > 0)
            materialize(found->second);
        return found->second;
    }
    if (depth > kMaxDepth)
        fail(QStringLiteral("The query \"%1\" is built on itself.").arg(name));
    for (const TableEntry &t : mDatabase.tables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return mSources[key] = loadTable(t.name);
    }
    if (const SavedQuery *q = findQuery(name)) {
        Source &s = mSources[key] = createView(*q, depth + 1);
        if (depth > 0)
            materialize(s);
        return s;
    }
    fail(QStringLiteral("The input table or query '%1' cannot be found.").arg(name));
}

// A query that other queries read is run once into a table of its rows, not
// again for every query built on it. Its columns keep their declared types
// (the text form follows them) and all compare as text does in Access.
void QueryRunner::materialize(Source &s)
{
    if (s.table || s.materialized)
        return;
    // "!" cannot occur in an Access name: no table of the file is called so.
    const QString rows = QStringLiteral("!rows ") + s.name;
    QStringList columns;
    QSet<QString> numeric;
    {
        Statement view;
        const QByteArray sql = (QStringLiteral("SELECT * FROM ") + quoted(s.name)).toUtf8();
        if (sqlite3_prepare_v2(mDb, sql.constData(), -1, &view.handle, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
        for (int i = 0; i < sqlite3_column_count(view.handle); ++i) {
            const char *decl = sqlite3_column_decltype(view.handle, i);
            if ((!decl || !*decl) && size_t(i) < s.computedTypes.size() && s.computedTypes[size_t(i)])
                decl = declaredType(*s.computedTypes[size_t(i)]);
            const QString name = QString::fromUtf8(sqlite3_column_name(view.handle, i));
            columns << quoted(name) + QLatin1Char(' ') + QLatin1String(decl ? decl : "") + QStringLiteral(" COLLATE JET");
            if (decl && *decl && std::strncmp(decl, "TEXT", 4) != 0)
                numeric.insert(name.toLower());
        }
    }
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(rows), columns.join(QStringLiteral(", "))));
    exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(quoted(rows), quoted(s.name)));
    s.name = rows;
    s.materialized = true;
    s.numericColumns = numeric;

}

QueryRunner::Source QueryRunner::loadTable(const QString &name)
{
    std::unique_ptr<Cursor> cursor = mDatabase.openTable(name);
    Source s;
    s.name = name;
    s.table = true;
    QStringList columns;
    for (int i = 0; i < cursor->fieldCount(); ++i) {
        s.columns << cursor->fieldName(i);
        const char *type = declaredType(cursor->fieldType(i));
        columns << quoted(cursor->fieldName(i)) + QLatin1Char(' ') + QLatin1String(type);
        // A calculated field's text stands in for its value.
        if (std::strncmp(type, "TEXT", 4) != 0 && !cursor->column(i).isCalculated())
            s.numericColumns.insert(cursor->fieldName(i).toLower());
    }
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(name), columns.join(QStringLiteral(", "))));
    QStringList marks;
    for (int i = 0; i < cursor->fieldCount(); ++i)
        marks << QStringLiteral("?");
    Statement insert;
    const QByteArray sql =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(name), marks.join(QLatin1Char(','))).toUtf8();
    if (sqlite3_prepare_v2(mDb, sql.constData(), -1, &insert.handle, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
    exec(QStringLiteral("BEGIN"));
    std::vector<uint8_t> bytes;
    for (; !cursor->eof(); cursor->moveNext()) {
        if (!cursor->hasRow())
            continue;
        for (int i = 0; i < cursor->fieldCount(); ++i) {
            const int slot = i + 1;
            if (cursor->isNull(i)) {
                sqlite3_bind_null(insert.handle, slot);
                continue;
            }
            // A calculated field's bytes hold more than its value: its text stands in.
            switch (cursor->column(i).isCalculated() ? JetType::Text : cursor->fieldType(i)) {
            case JetType::Boolean:
                sqlite3_bind_int(insert.handle, slot, cursor->text(i) == QLatin1String("True") ? -1 : 0);
                break;
            case JetType::Byte:
            case JetType::Integer:
            case JetType::Long:
            case JetType::Currency:
            case JetType::Single:
            case JetType::Double:
                bindStored(insert.handle, slot, cursor->fieldType(i), *cursor, i, bytes);
                break;
            case JetType::BigInt:
                sqlite3_bind_int64(insert.handle, slot, cursor->text(i).toLongLong());
                break;
            case JetType::Numeric:
                sqlite3_bind_double(insert.handle, slot, cursor->text(i).toDouble());
                break;
            case JetType::DateTime: {
                double days = 0;
                if (cursor->bytes(i, bytes) && bytes.size() >= 8)
                    std::memcpy(&days, bytes.data(), 8);
                sqlite3_bind_double(insert.handle, slot, days);
                break;
            }
            default: {
                const QByteArray text = cursor->text(i).toUtf8();
                sqlite3_bind_text(insert.handle, slot, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (sqlite3_step(insert.handle) != SQLITE_DONE)
            fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
        sqlite3_reset(insert.handle);
    }
    exec(QStringLiteral("COMMIT"));
    return s;
}

QueryRunner::Source QueryRunner::createView(const SavedQuery &query, int depth)
{
    Source s;
    s.name = query.name;
    const QString select = selectStatement(query, depth, s.columns, &s.computedTypes);
    exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(quoted(query.name), select));
    return s;
}

// Each column's declared type in a source's SQLite table, by lowercased name.
std::map<QString, JetType> QueryRunner::columnTypes(const Source &s)
{
    std::map<QString, JetType> types;
    Statement stmt;
    const QByteArray sql = (QStringLiteral("SELECT * FROM ") + quoted(s.name)).toUtf8();
    if (sqlite3_prepare_v2(mDb, sql.constData(), -1, &stmt.handle, nullptr) != SQLITE_OK)
        return types;
    for (int i = 0; i < sqlite3_column_count(stmt.handle); ++i) {
        if (const auto type = copiedType(sqlite3_column_decltype(stmt.handle, i)))
            types[QString::fromUtf8(sqlite3_column_name(stmt.handle, i)).toLower()] = *type;
    }
    return types;
}

// The SQLite SELECT of a saved select query; `columns` gets the names
// Access gives its result columns, `types` (when given) the type each
// computed column's values take their text form from.
QString QueryRunner::selectStatement(const SavedQuery &query, int depth, QStringList &columns,
                                     std::vector<std::optional<JetType>> *types)
{
    // A subquery reads the file's tables and queries as the query does.
    const std::function<QString(const QString &)> inner = [this, depth](const QString &text) {
        QStringList names;
        return compoundSelect(text, depth, names);
    };
    const SubqueryScope scope(inner);
    switch (query.kind) {
    case SavedQuery::Kind::Select:
        break;
    case SavedQuery::Kind::Union:
        return unionStatement(query, depth, columns);
    case SavedQuery::Kind::Crosstab:
        return selectStatement(crosstabAsSelect(query, depth), depth, columns, types);
    default:
        fail(QStringLiteral("The %1 query \"%2\" returns no rows and is never run.").arg(kindName(query.kind), query.name));
    }
    int options = 0;
    QString top;
    std::vector<const QueryRow *> tables, joins, outputs, groups, orders;
    const QueryRow *where = nullptr;
    const QueryRow *having = nullptr;
    for (const QueryRow &r : query.rows) {
        switch (r.attribute) {
        case 2:
            fail(QStringLiteral("No value given for one or more required parameters (%1).").arg(r.name1));
        case 3:
            options = r.flag;
            top = r.name1;
            break;
        case 4:
            fail(QStringLiteral("Tables in another database (IN '%1') are not supported yet.").arg(r.name1));
        case 5:
            if (r.name1.isEmpty())
                fail(QStringLiteral("Derived tables (a SELECT in FROM) are not supported yet."));
            tables.push_back(&r);
            break;
        case 6:
        case kPivotCell:
            outputs.push_back(&r);
            break;
        case 7:
            joins.push_back(&r);
            break;
        case 8:
            where = &r;
            break;
        case 9:
            groups.push_back(&r);
            break;
        case 10:
            having = &r;
            break;
        case 11:
            orders.push_back(&r);
            break;
        default:
            break;
        }
    }

    // Sources first: loading a table or making a view may fail on its own.
    std::vector<std::pair<QString, const Source *>> sources; // (name used in SQL, source)
    for (const QueryRow *t : tables)
        sources.emplace_back(t->name2.isEmpty() ? t->name1 : t->name2, &source(t->name1, depth));

    // A field's type: from the source named, or from the one source that
    // has a field of that name.
    std::vector<std::map<QString, JetType>> sourceTypes;
    for (const auto &[used, src] : sources)
        sourceTypes.push_back(columnTypes(*src));
    const ColumnTypeLookup lookup = [&](const QString &qualifier, const QString &field) -> std::optional<JetType> {
        std::optional<JetType> found;
        int holding = 0;
        for (size_t i = 0; i < sources.size(); ++i) {
            if (!qualifier.isEmpty() && sources[i].first.compare(qualifier, Qt::CaseInsensitive) != 0)
                continue;
            const auto t = sourceTypes[i].find(field.toLower());
            if (t == sourceTypes[i].end())
                continue;
            ++holding;
            found = t->second;
        }
        return holding == 1 ? found : std::nullopt;
    };

    struct Output
    {
        QString sql;
        QString name;
        QString qualifier; // the table of a plain field reference
        std::optional<JetType> type{};
    };
    std::vector<Output> out;
    int unnamed = 0;
    auto addAll = [&](const QString &only) {
        for (const auto &[used, src] : sources) {
            if (!only.isEmpty() && used.compare(only, Qt::CaseInsensitive) != 0)
                continue;
            for (const QString &c : src->columns)
                out.push_back({quoted(used) + QLatin1Char('.') + quoted(c), c, used});
        }
    };
    for (const QueryRow *c : outputs) {
        const QString e = c->expression.trimmed();
        if (c->name1.isEmpty() && e.endsWith(QLatin1String(".*"))) {
            addAll(unbracketed(e.left(e.size() - 2)));
            continue;
        }
        const TypedTranslation t = translateTypedExpression(e, lookup, c->attribute == kPivotCell ? c->name2 : QString());
        Output o{t.sql, c->name1, {}, t.type};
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
    if (options & 0x01)
        addAll(QString());
    if (out.empty())
        fail(QStringLiteral("The query \"%1\" has no output columns.").arg(query.name));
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
    QStringList items;
    for (const Output &o : out) {
        items << o.sql + QStringLiteral(" AS ") + quoted(o.name);
        columns << o.name;
        if (types)
            types->push_back(o.type);
    }

    const QString from = buildFromClause(
        tables, joins,
        [this](const QueryRow &t) {
            // A query run into a table keeps its own name as the alias.
            const QString &name = mSources.at(t.name1.toLower()).name;
            const QString &alias = t.name2.isEmpty() && name != t.name1 ? t.name1 : t.name2;
            return quoted(name) + (alias.isEmpty() ? QString() : QStringLiteral(" AS ") + quoted(alias));
        },
        [](const QString &condition) { return translateAccessCondition(condition); });
    QString body = QStringLiteral(" FROM ") + from;
    if (where)
        body += QStringLiteral(" WHERE ") + translateAccessCondition(where->expression);
    QStringList groupItems;
    for (const QueryRow *g : groups)
        groupItems << translateAccessExpression(g->expression) + textCollation(g->expression, sources);
    if (!groupItems.isEmpty())
        body += QStringLiteral(" GROUP BY ") + groupItems.join(QStringLiteral(", "));
    if (having)
        body += QStringLiteral(" HAVING ") + translateAccessCondition(having->expression);
    QStringList orderItems, orderKeys, orderHows; // orderItems[i] is orderKeys[i] + orderHows[i]
    for (const QueryRow *o : orders) {
        orderKeys << translateAccessExpression(o->expression);
        orderHows << textCollation(o->expression, sources) +
                         (o->name1.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0 ? QStringLiteral(" DESC") : QString());
        orderItems << orderKeys.last() + orderHows.last();
    }
    QString distinct = (options & 0x02) ? QStringLiteral("DISTINCT ") : QString();
    // DISTINCTROW keeps one row per distinct set of source records: it
    // matters only when some tables give no output and nothing is grouped.
    QStringList rowIds;
    if ((options & 0x08) && sources.size() > 1 && groups.empty() && !(options & 0x01)) {
        std::vector<std::pair<QString, QStringList>> named;
        for (const auto &[used, src] : sources)
            named.emplace_back(used, src->columns);
        QSet<QString> read;
        for (const QueryRow *c : outputs)
            read.unite(sourcesRead(c->expression, named));
        for (const auto &[used, src] : sources) {
            if (!read.contains(used.toLower()))
                continue;
            rowIds << QStringLiteral("%1.rowid AS \"~row%2\"").arg(quoted(used)).arg(rowIds.size());
        }
        if (rowIds.size() < int(sources.size())) {
            if (options & 0x10)
                fail(QStringLiteral("TOP with DISTINCTROW over several tables is not supported yet."));
            distinct = QStringLiteral("DISTINCT ");
        } else {
            rowIds.clear();
        }
    }
    const QString orderBy = orderItems.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderItems.join(QStringLiteral(", "));

    if (options & 0x10) {
        const bool percent = options & 0x20;
        bool ok = false;
        const double n = top.toDouble(&ok);
        if (!ok || n < 0 || (!percent && n != std::floor(n)))
            fail(QStringLiteral("The TOP value \"%1\" is not a whole number.").arg(top));
        // TOP n PERCENT keeps n percent of the rows, rounded up.
        const QString limit =
            percent ? QStringLiteral("(SELECT (count(*) * %1 + 999999) / 1000000 FROM (SELECT %2%3%4))")
                          .arg(QString::number(std::llround(n * 1e4)), distinct, items.join(QStringLiteral(", ")), body)
                    : QString::number(qlonglong(n));
        if (orderItems.isEmpty())
            return QStringLiteral("SELECT ") + distinct + items.join(QStringLiteral(", ")) + body +
                   QStringLiteral(" LIMIT ") + limit;
        // Rows that tie with the last one are returned too.
        QStringList names;
        for (const QString &c : columns)
            names << quoted(c);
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
        return QStringLiteral("SELECT %1 FROM (SELECT %2%3, RANK() OVER (ORDER BY %4) AS \"~rank\"%5) "
                              "WHERE \"~rank\" <= %6 ORDER BY \"~rank\"")
            .arg(names.join(QStringLiteral(", ")), distinct, items.join(QStringLiteral(", ")),
                 orderItems.join(QStringLiteral(", ")), body, limit);
    }
    if (!rowIds.isEmpty()) {
        QStringList names;
        for (const QString &c : columns)
            names << quoted(c);
        return QStringLiteral("SELECT %1 FROM (SELECT DISTINCT %2, %3%4%5)")
            .arg(names.join(QStringLiteral(", ")), items.join(QStringLiteral(", ")), rowIds.join(QStringLiteral(", ")),
                 body, orderBy);
    }
    return QStringLiteral("SELECT ") + distinct + items.join(QStringLiteral(", ")) + body + orderBy;
}

// A crosstab as a select: its row headings, then one column per pivot value
// (the IN list's, or the distinct values of the data in ascending order),
// holding the value expression over that value's rows.
SavedQuery QueryRunner::crosstabAsSelect(const SavedQuery &query, int depth)
{
    SavedQuery select = query;
    select.kind = SavedQuery::Kind::Select;
    select.rows.clear();
    const QueryRow *value = nullptr;
    const QueryRow *pivot = nullptr;
    for (const QueryRow &r : query.rows) {
        if (r.attribute == 6 && r.flag == 0 && !value)
            value = &r;
        else if (r.attribute == 6 && r.flag == 1)
            pivot = &r;
        else if (r.attribute == 9 && r.flag == 1)
            continue;
        else if (r.attribute != 6 && r.attribute != 3)
            select.rows.push_back(r);
        if (r.attribute == 6 && r.flag == 2)
            select.rows.push_back(r);
    }
    if (!value || !pivot)
        fail(QStringLiteral("The crosstab query \"%1\" has no value or no PIVOT.").arg(query.name));
    QString pivotExpression = pivot->expression;
    QStringList listed;
    static const QRegularExpression inList(QStringLiteral("^(.*\\S)\\s+In\\s*\\((.*)\\)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = inList.match(pivotExpression); m.hasMatch()) {
        pivotExpression = m.captured(1);
        listed = m.captured(2).split(QLatin1Char(','));
    }
    const QString pivotSql = translateAccessExpression(pivotExpression);

    // The pivot values, each as an SQLite literal and its text form.
    std::vector<std::pair<QString, QString>> values;
    auto collect = [&](const QString &sql) {
        Statement stmt;
        if (sqlite3_prepare_v2(mDb, sql.toUtf8().constData(), -1, &stmt.handle, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
        while (sqlite3_step(stmt.handle) == SQLITE_ROW) {
            QString text;
            QString literal;
            switch (sqlite3_column_type(stmt.handle, 0)) {
            case SQLITE_NULL:
                literal = QStringLiteral("NULL");
                text = QStringLiteral("<>");
                break;
            case SQLITE_INTEGER:
                literal = QString::number(sqlite3_column_int64(stmt.handle, 0));
                break;
            case SQLITE_FLOAT:
                literal = QString::number(sqlite3_column_double(stmt.handle, 0), 'g', 17);
                break;
            default:
                literal = QLatin1Char('\'') +
                          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt.handle, 0)))
                              .replace(QLatin1Char('\''), QStringLiteral("''")) +
                          QLatin1Char('\'');
            }
            if (text.isEmpty())
                appendValue(stmt.handle, 0, valueType(stmt.handle, 0, declaredJetType(sqlite3_column_decltype(stmt.handle, 0))), text);
            values.emplace_back(literal, text);
        }
    };
    if (!listed.isEmpty()) {
        for (const QString &item : listed)
            collect(QStringLiteral("SELECT ") + translateAccessExpression(item.trimmed()));
    } else {
        SavedQuery distinct = select;
        distinct.rows.clear();
        for (const QueryRow &r : select.rows) {
            if (r.attribute == 5 || r.attribute == 7 || r.attribute == 8 || r.attribute == 1)
                distinct.rows.push_back(r);
        }
        QueryRow column;
        column.attribute = 6;
        column.name1 = QStringLiteral("~pivot");
        column.expression = pivotExpression;
        distinct.rows.push_back(column);
        QStringList ignored;
        collect(QStringLiteral("SELECT DISTINCT \"~pivot\" FROM (%1) ORDER BY 1 COLLATE JET")
                    .arg(selectStatement(distinct, depth, ignored)));
    }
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

// A union: each half is SQL text of its own; the names are the first half's.
QString QueryRunner::unionStatement(const SavedQuery &query, int depth, QStringList &columns)
{
    bool distinct = false;
    QStringList parts;
    for (const QueryRow &r : query.rows) {
        if (r.attribute == 2)
            fail(QStringLiteral("No value given for one or more required parameters (%1).").arg(r.name1));
        if (r.attribute == 3)
            distinct = r.flag & 0x02;
        if (r.attribute == 5)
            parts << r.expression;
    }
    if (parts.size() < 2)
        fail(QStringLiteral("The union query \"%1\" has fewer than two parts.").arg(query.name));
    QString sql;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QStringList names;
        const QString half = compoundSelect(parts[i], depth, names);
        if (i == 0) {
            columns = names;
            sql = half;
        } else {
            if (names.size() != columns.size())
                fail(QStringLiteral("The number of columns in the two selected tables or queries of a union query do not match."));
            sql += (distinct ? QStringLiteral(" UNION ") : QStringLiteral(" UNION ALL ")) + half;
        }
    }
    QStringList orderItems;
    for (const QueryRow &r : query.rows) {
        if (r.attribute != 11)
            continue;
        const QString e = unbracketed(r.expression.trimmed());
        if (!columns.contains(e, Qt::CaseInsensitive))
            fail(QStringLiteral("ORDER BY \"%1\" in a union query is not supported yet.").arg(r.expression));
        orderItems << quoted(e) + QStringLiteral(" COLLATE JET") +
                          (r.name1.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0 ? QStringLiteral(" DESC") : QString());
    }
    if (!orderItems.isEmpty())
        sql = QStringLiteral("SELECT * FROM (%1) ORDER BY %2").arg(sql, orderItems.join(QStringLiteral(", ")));
    return sql;
}

// "SELECT … [UNION [ALL] SELECT …]" as stored in a union's half.
QString QueryRunner::compoundSelect(const QString &text, int depth, QStringList &columns)
{
    const auto unions = topLevelKeywords(text, {QStringLiteral("UNION")});
    if (unions.empty())
        return selectText(text, depth, columns);
    QString sql;
    qsizetype start = 0;
    for (size_t i = 0; i <= unions.size(); ++i) {
        const qsizetype end = i < unions.size() ? unions[i].first : text.size();
        QString part = text.mid(start, end - start).trimmed();
        QString glue = QStringLiteral(" UNION ");
        if (part.startsWith(QLatin1String("ALL "), Qt::CaseInsensitive)) {
            part = part.mid(4);
            glue = QStringLiteral(" UNION ALL ");
        }
        QStringList names;
        const QString select = selectText(part, depth, names);
        sql += i == 0 ? select : glue + select;
        if (i == 0)
            columns = names;
        start = end + 5;
    }
    return sql;
}

// One stored SELECT statement, translated.
QString QueryRunner::selectText(const QString &text, int depth, QStringList &columns)
{
    QString body = text.trimmed();
    while (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    const auto keys = topLevelKeywords(body, {QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE"),
                                              QStringLiteral("GROUP BY"), QStringLiteral("HAVING"), QStringLiteral("ORDER BY")});
    if (keys.empty() || keys[0].first != 0 || keys[0].second.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0)
        fail(QStringLiteral("A part of the union query is not a SELECT statement."));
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
        fail(QStringLiteral("TOP in a part of a union query is not supported yet."));
    if (!clause.count(QStringLiteral("FROM")))
        fail(QStringLiteral("A part of the union query has no FROM clause."));
    const QString from = fromText(clause[QStringLiteral("FROM")], depth);

    QStringList items;
    int unnamed = 0;
    static const QRegularExpression alias(QStringLiteral("^(.*\\S)\\s+AS\\s+(\\[[^\\]]+\\]|\\w+)$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &item : topLevelItems(list)) {
        QString expression = item;
        QString name;
        if (const auto m = alias.match(item); m.hasMatch()) {
            expression = m.captured(1);
            name = unbracketed(m.captured(2));
        }
        if (expression == QLatin1String("*") || expression.endsWith(QLatin1String(".*")))
            fail(QStringLiteral("SELECT * in a part of a union query is not supported yet."));
        if (name.isEmpty()) {
            if (const auto f = fieldReference().match(expression); f.hasMatch())
                name = unbracketed(f.captured(2));
            else
                name = QStringLiteral("Expr%1").arg(1000 + unnamed++);
        }
        items << translateAccessExpression(expression) + QStringLiteral(" AS ") + quoted(name);
        columns << name;
    }
    QString sql = QStringLiteral("SELECT ") + distinct + items.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
    if (clause.count(QStringLiteral("WHERE")))
        sql += QStringLiteral(" WHERE ") + translateAccessCondition(clause[QStringLiteral("WHERE")]);
    if (clause.count(QStringLiteral("GROUP BY"))) {
        QStringList groups;
        for (const QString &g : topLevelItems(clause[QStringLiteral("GROUP BY")]))
            groups << translateAccessExpression(g) + QStringLiteral(" COLLATE JET");
        sql += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
    }
    if (clause.count(QStringLiteral("HAVING")))
        sql += QStringLiteral(" HAVING ") + translateAccessCondition(clause[QStringLiteral("HAVING")]);
    if (clause.count(QStringLiteral("ORDER BY")))
        fail(QStringLiteral("ORDER BY inside a part of a union query is not supported yet."));
    return sql;
}

// A stored FROM clause: tables (loaded here), aliases, joins and their ON
// conditions.
QString QueryRunner::fromText(const QString &text, int depth)
{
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
                fail(QStringLiteral("Syntax error in FROM clause."));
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
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',')) {
            out += c == QLatin1Char(',') ? QStringLiteral(", ") : QString(c);
            expectTable = c != QLatin1Char(')');
            autoAlias.clear();
            ++i;
            continue;
        }
        const QString word = readName();
        if (word.isEmpty())
            fail(QStringLiteral("Syntax error in FROM clause."));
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
            out += QStringLiteral(" AS ") + quoted(readName());
        } else if (upper == QLatin1String("IN")) {
            fail(QStringLiteral("Tables in another database (IN) are not supported yet."));
        } else if (upper == QLatin1String("ON")) {
            // The condition runs to the next JOIN or the ")" that closes its group.
            const qsizetype start = i;
            int level = 0;
            qsizetype end = text.size();
            for (qsizetype k = i; k < text.size(); ++k) {
                const qsizetype literalEnd = skipLiteral(text, k);
                if (literalEnd < 0)
                    break;
                const QChar d = text[k];
                if (literalEnd != k) {
                    k = literalEnd;
                } else if (d == QLatin1Char('(')) {
                    ++level;
                } else if (d == QLatin1Char(')')) {
                    if (level == 0) {
                        end = k;
                        break;
                    }
                    --level;
                } else if (level == 0 && text[k - 1].isSpace() && startsJoinWord(text, k)) {
                    end = k;
                    break;
                }
            }
            out += QStringLiteral(" ON ") + translateAccessCondition(text.mid(start, end - start));
            i = end;
        } else if (expectTable) {
            const QString &name = source(word, depth).name;
            out += quoted(name);
            autoAlias = name == word ? QString() : QStringLiteral(" AS ") + quoted(word);
            out += autoAlias;
            expectTable = false;
            continue;
        } else {
            out.chop(autoAlias.size());
            out += QStringLiteral(" AS ") + quoted(word); // an alias without AS
        }
        autoAlias.clear();
    }
    return out;
}

QueryResult QueryRunner::run(const QString &name, const std::function<bool(JetType)> &wanted)
{
    if (name.contains(QLatin1Char(']')))
        fail(QStringLiteral("Syntax error in FROM clause in \"Select * from [%1]\".").arg(name));
    source(name, 0);
    Source &s = mSources.at(name.toLower());
    if (mReadByQueries.contains(name.toLower()))
        materialize(s); // run once for itself and for the queries built on it
    Statement stmt;
    const QByteArray sql = (QStringLiteral("SELECT * FROM ") + quoted(s.name)).toUtf8();
    if (sqlite3_prepare_v2(mDb, sql.constData(), -1, &stmt.handle, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
    QueryResult result;
    result.columns = s.columns;
    const int n = sqlite3_column_count(stmt.handle);
    std::vector<JetType> declared;
    for (int i = 0; i < n; ++i) {
        const char *decl = sqlite3_column_decltype(stmt.handle, i);
        const bool computed = (!decl || !*decl) && size_t(i) < s.computedTypes.size() && s.computedTypes[size_t(i)];
        declared.push_back(computed ? *s.computedTypes[size_t(i)] : declaredJetType(decl));
    }
    int rc;
    while ((rc = sqlite3_step(stmt.handle)) == SQLITE_ROW) {
        std::vector<std::optional<QString>> row(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            if (sqlite3_column_type(stmt.handle, i) == SQLITE_NULL)
                continue;
            const JetType type = valueType(stmt.handle, i, declared[size_t(i)]);
            if (wanted && !wanted(type))
                continue;
            QString text;
            appendValue(stmt.handle, i, type, text);
            row[size_t(i)] = std::move(text);
        }
        result.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
    return result;
}

} // namespace quarrow
