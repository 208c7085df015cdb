// The sources saved queries read: the file's tables, copied into the session
// when a query first needs them, and queries, made views (or tables of their
// rows) of their own.

#include "querycompiler.h"

#include "access/cursor.h"
#include "access/database.h"
#include "queryattributes.h"
#include "resultvalues.h"
#include "sqlitesession.h"
#include "sqlscan.h"
#include "tableloader.h"

#include <sqlite3.h>

#include <cstring>

namespace quarrow {

namespace {

// How deep queries may be built on queries before the chain is taken for a
// query built on itself.
constexpr int kMaxDepth = 16;

} // namespace

QueryCompiler::QueryCompiler(const Database &database, SqliteSession &session)
    : mDatabase(database), mLinkedTables(database), mSession(session), mQueries(readSavedQueries(database))
{
    // Which tables and fields any query may read: only those are loaded.
    for (const SavedQuery &q : mQueries) {
        QSet<QString> names;
        bool star = false;
        for (const QueryRow &r : q.rows) {
            if (r.attribute == Attr::Table && !r.name1.isEmpty())
                mReadByQueries.insert(r.name1.toLower());
            if (r.attribute == Attr::Options && (r.flag & Option::SelectAll))
                star = true;
            for (const QString *text : {&r.name1, &r.name2}) {
                if (!text->isEmpty())
                    names.insert(text->toLower());
            }
            for (const QString *text : {&r.name1, &r.name2, &r.expression}) {
                if (!collectNames(*text, names, star))
                    mLoadEverything = true;
            }
        }
        if (star)
            mWholeTables.unite(names); // every table the query names gives all its fields
        mNamesRead.unite(names);
    }
}

const SavedQuery *QueryCompiler::findQuery(const QString &name) const
{
    for (const SavedQuery &q : mQueries) {
        if (q.name.compare(name, Qt::CaseInsensitive) == 0)
            return &q;
    }
    return nullptr;
}

TranslationContext QueryCompiler::translation(int depth)
{
    TranslationContext context;
    context.subquery = [this, depth](const QString &text) {
        QStringList names;
        return compoundSelect(text, depth, names);
    };
    context.nesting = &mExpressionNesting;
    return context;
}

const QuerySource &QueryCompiler::source(const QString &name, int depth)
{
    const QString key = name.toLower();
    if (const auto found = mSources.find(key); found != mSources.end()) {
        if (depth > 0)
            materialize(found->second);
        return found->second;
    }
    if (depth > kMaxDepth)
        SqliteSession::fail(QStringLiteral("The query \"%1\" is built on itself.").arg(name));
    // A table that could not be loaded fails every query that reads it, with
    // its first failure, without being read again.
    if (const auto failed = mFailedTables.find(key); failed != mFailedTables.end())
        std::rethrow_exception(failed->second);
    for (const TableEntry &t : mDatabase.tables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        try {
            return mSources[key] = loadFileTable(t.name);
        } catch (const QueryInterrupted &) {
            throw; // the table is not at fault: it is loaded again when next needed
        } catch (...) {
            mFailedTables[key] = std::current_exception();
            throw;
        }
    }
    if (const SavedQuery *q = findQuery(name)) {
        QuerySource &s = mSources[key] = createView(*q, depth + 1);
        if (depth > 0)
            materialize(s);
        return s;
    }
    SqliteSession::fail(QStringLiteral("The input table or query '%1' cannot be found.").arg(name));
}

QuerySource QueryCompiler::loadFileTable(const QString &name)
{
    const std::unique_ptr<Cursor> cursor = mLinkedTables.openTable(name);
    // Only the fields some query names are copied (all of them for a query
    // that selects "*").
    const bool whole = mLoadEverything || mWholeTables.contains(name.toLower());
    return loadTable(mSession, *cursor, name,
                     [&](const QString &field) { return whole || mNamesRead.contains(field.toLower()); });
}

// Its columns keep their declared types (the text form follows them) and all
// compare as text does in Access.
void QueryCompiler::materialize(QuerySource &s)
{
    if (s.table || s.materialized)
        return;
    // "!" cannot occur in an Access name: no table of the file is called so.
    const QString rows = QStringLiteral("!rows ") + s.name;
    QStringList columns;
    QSet<QString> numeric;
    {
        const SqliteStatement view = mSession.prepare(QStringLiteral("SELECT * FROM ") + quotedName(s.name));
        for (int i = 0; i < sqlite3_column_count(view.handle()); ++i) {
            const char *declared = sqlite3_column_decltype(view.handle(), i);
            if ((!declared || !*declared) && size_t(i) < s.computedTypes.size() && s.computedTypes[size_t(i)])
                declared = declaredType(*s.computedTypes[size_t(i)]);
            const QString name = QString::fromUtf8(sqlite3_column_name(view.handle(), i));
            columns << quotedName(name) + QLatin1Char(' ') + QLatin1String(declared ? declared : "") +
                           QStringLiteral(" COLLATE JET");
            if (declared && *declared && std::strncmp(declared, "TEXT", 4) != 0)
                numeric.insert(name.toLower());
        }
    }
    SqliteSession::Transaction transaction(mSession);
    mSession.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(rows), columns.join(QStringLiteral(", "))));
    mSession.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(quotedName(rows), quotedName(s.name)));
    const qint64 count = sqlite3_changes64(mSession.handle());
    transaction.commit();
    mSession.recordRowCount(rows, count);
    s.name = rows;
    s.materialized = true;
    s.numericColumns = numeric;
}

QuerySource QueryCompiler::createView(const SavedQuery &query, int depth)
{
    QuerySource s;
    s.name = query.name;
    const QString select = selectStatement(query, depth, s.columns, &s.computedTypes);
    mSession.exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(quotedName(query.name), select));
    return s;
}

// A derived table (a SELECT in FROM) as a view of its own; its name.
QString QueryCompiler::derivedTable(const QString &stored, int depth)
{
    const QString text = derivedTableSelect(stored);
    if (text.isEmpty())
        SqliteSession::fail(QStringLiteral("Syntax error in FROM clause."));
    QuerySource s;
    // "!" cannot occur in an Access name: no table of the file is called so.
    s.name = QStringLiteral("!derived %1").arg(mSources.size());
    const QString select = compoundSelect(text, depth, s.columns);
    mSession.exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(quotedName(s.name), select));
    const QString name = s.name;
    mSources[name.toLower()] = std::move(s);
    return name;
}

// Each column's declared type in a source's SQLite table, by lowercased name;
// none when the source cannot be read (its own failure comes when it is).
std::map<QString, JetType> QueryCompiler::columnTypes(const QuerySource &s)
{
    std::map<QString, JetType> types;
    sqlite3_stmt *handle = nullptr;
    const QByteArray sql = (QStringLiteral("SELECT * FROM ") + quotedName(s.name)).toUtf8();
    const bool prepared = sqlite3_prepare_v2(mSession.handle(), sql.constData(), -1, &handle, nullptr) == SQLITE_OK;
    const SqliteStatement stmt(handle);
    if (!prepared)
        return types;
    for (int i = 0; i < sqlite3_column_count(stmt.handle()); ++i) {
        if (const auto type = copiedType(sqlite3_column_decltype(stmt.handle(), i)))
            types[QString::fromUtf8(sqlite3_column_name(stmt.handle(), i)).toLower()] = *type;
    }
    return types;
}

} // namespace quarrow
