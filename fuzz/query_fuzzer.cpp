// libFuzzer target over saved queries' SQL text. The first byte chooses what
// the rest is:
//   'S' or 's': a whole SQL text, stored in a small database (built in memory
//       by the writer) as a union query's first part, as a derived table, as
//       a column and as a WHERE condition, each query run by QueryRunner;
//   anything else: one Access expression, translated as a value, as a
//       condition and as a typed value, each translation run by SQLite over
//       a small table of text, numbers, dates and Nulls.
// Translating and running must end in rows or an error: a QueryError (or
// another RuntimeError) from the runner, an SQLite error from a statement;
// never a crash, a hang, a leak or another exception.

#include "accesswriter.h"
#include "access/database.h"
#include "query/accessexpression.h"
#include "query/jetfunctions.h"
#include "query/queryrunner.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace {

using namespace quarrow;

// A connection with the functions registered and the table t: its columns
// are the names expressions may use (Txt, Num, Dbl, Dt, Flag, Nul).
sqlite3 *expressionDb()
{
    static sqlite3 *db = [] {
        sqlite3 *d = nullptr;
        sqlite3_open(":memory:", &d);
        registerJetFunctions(d);
        sqlite3_exec(d,
                     "CREATE TABLE t(Txt TEXT COLLATE JET, Num INTEGER, Dbl REAL, Dt REAL, Flag INTEGER, Nul);"
                     "INSERT INTO t VALUES('Abc', 12, 2.5, 45000.75, -1, NULL),"
                     "('', -3, -0.125, -1.25, 0, NULL), (NULL, NULL, NULL, NULL, NULL, NULL),"
                     "(' 12 ', 0, 1e300, 2958465, -1, NULL), ('x*[a-c]?#', 2147483647, -1e-300, -657434, 0, NULL);",
                     nullptr, nullptr, nullptr);
        // No statement runs longer than this many steps of SQLite's machine.
        sqlite3_progress_handler(d, 1000000, [](void *) { return 1; }, nullptr);
        return d;
    }();
    return db;
}

std::optional<JetType> columnType(const QString &, const QString &field)
{
    const QString f = field.toLower();
    if (f == QLatin1String("txt"))
        return JetType::Text;
    if (f == QLatin1String("num"))
        return JetType::Long;
    if (f == QLatin1String("dbl"))
        return JetType::Double;
    if (f == QLatin1String("dt"))
        return JetType::DateTime;
    if (f == QLatin1String("flag"))
        return JetType::Boolean;
    return std::nullopt;
}

// Prepares and steps through every row, reading each value as text.
void runSql(const QString &sql)
{
    sqlite3 *db = expressionDb();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                sqlite3_column_text(stmt, i);
        }
    }
    sqlite3_finalize(stmt);
}

void fuzzExpression(const QString &expression)
{
    // A subquery stands for one column of t.
    TranslationContext context;
    context.subquery = [](const QString &) { return QStringLiteral("SELECT Num FROM t"); };
    try {
        runSql(QStringLiteral("SELECT %1 FROM t").arg(translateAccessExpression(expression, context)));
    } catch (const QueryError &) {
    }
    try {
        runSql(QStringLiteral("SELECT Txt FROM t WHERE %1").arg(translateAccessCondition(expression, context)));
    } catch (const QueryError &) {
    }
    try {
        context.columnType = columnType;
        context.aggregateFilter = QStringLiteral("Num > 0");
        const TypedTranslation typed = translateTypedExpression(expression, context);
        runSql(QStringLiteral("SELECT %1 FROM t GROUP BY Flag").arg(typed.sql));
    } catch (const QueryError &) {
    }
}

TableDesign fuzzTable()
{
    TableDesign t;
    t.name = QStringLiteral("T");
    t.columns = {column(QStringLiteral("Txt"), ColumnType::Text), column(QStringLiteral("Num"), ColumnType::Long),
                 column(QStringLiteral("Dbl"), ColumnType::Double), column(QStringLiteral("Dt"), ColumnType::DateTime),
                 column(QStringLiteral("Flag"), ColumnType::Boolean), column(QStringLiteral("Cur"), ColumnType::Currency)};
    t.rows = {{QStringLiteral("Abc"), qint64(12), 2.5, DateTimeValue{45000.75}, true, CurrencyValue{123456}},
              {QStringLiteral(""), qint64(-3), -0.125, DateTimeValue{-1.25}, false, CurrencyValue{-1}},
              {std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, false, std::monostate{}}};
    return t;
}

QueryDesign fuzzQuery(const char *name, QueryDesign::Kind kind)
{
    QueryDesign q;
    q.name = QLatin1String(name);
    q.kind = kind;
    return q;
}

// The SQL text as four saved queries of a database built for it; each is run.
void fuzzSql(const QString &sql)
{
    static const TableDesign table = fuzzTable();
    DatabaseDesign design;
    design.format = AccessFormat::Jet4;
    design.tables = {table};
    QueryDesign unionQuery = fuzzQuery("U", QueryDesign::Kind::Union);
    unionQuery.unionParts = {sql, QStringLiteral("SELECT Txt FROM T")};
    QueryDesign derived = fuzzQuery("D", QueryDesign::Kind::Select);
    derived.selectAll = true;
    derived.tables = {{QString(), QStringLiteral("x"), sql}};
    QueryDesign column = fuzzQuery("C", QueryDesign::Kind::Select);
    column.tables = {{QStringLiteral("T"), {}, {}}};
    column.columns = {{sql, QStringLiteral("V"), {}, 0}};
    QueryDesign where = fuzzQuery("W", QueryDesign::Kind::Select);
    where.tables = {{QStringLiteral("T"), {}, {}}};
    where.columns = {{QStringLiteral("Txt"), {}, {}, 0}};
    where.where = sql;
    design.queries = {unionQuery, derived, column, where};
    QString error;
    const QByteArray bytes = buildDatabase(design, &error);
    if (bytes.isEmpty())
        return; // text the writer cannot store
    const auto database = Database::openBytes(bytes, QStringLiteral("fuzz.mdb"));
    QueryRunner runner(*database);
    for (const char *name : {"U", "D", "C", "W"}) {
        try {
            runner.run(QLatin1String(name), [](const QStringList &, const QueryValues &) {});
        } catch (const RuntimeError &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] == 'S' || data[0] == 's')
        fuzzSql(text);
    else
        fuzzExpression(text);
    return 0;
}
