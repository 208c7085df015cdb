#include "sqlitesession.h"

#include "accessexpression.h"
#include "jetfunctions.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>

namespace quarrow {

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(mHandle);
}

SqliteSession::SqliteSession()
{
    // Memory statistics take a global lock on every allocation; nothing here
    // reads them. (Refused harmlessly once SQLite has started.)
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(configured);
    if (sqlite3_open_v2(":memory:", &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(mDb);
        throw QueryError(QStringLiteral("The query engine could not start."));
    }
    // A double-quoted name that matches no column must fail, not become text.
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    registerJetFunctions(mDb);
    // A scratch copy: no journal, no syncing, sorts and temporary results in
    // memory rather than in temporary files.
    exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY; "
                        "PRAGMA cache_size=-262144"));
    // The table of statistics, empty: each loaded table enters its row count.
    exec(QStringLiteral("ANALYZE"));
}

SqliteSession::~SqliteSession()
{
    sqlite3_close_v2(mDb);
}

void SqliteSession::fail(const QString &what)
{
    if (what.startsWith(QLatin1String("misuse of aggregate")))
        throw QueryError(QStringLiteral("An aggregate function is used where none is allowed (%1).").arg(what));
    static const QRegularExpression unknown(QStringLiteral("^no such column: (.*)$"));
    if (const auto m = unknown.match(what); m.hasMatch())
        throw QueryError(QStringLiteral("No value given for one or more required parameters (unknown name %1).")
                             .arg(m.captured(1)));
    throw QueryError(what);
}

void SqliteSession::failWithLastError() const
{
    fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
}

void SqliteSession::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(mDb, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "unknown failure");
        sqlite3_free(error);
        fail(message);
    }
}

SqliteStatement SqliteSession::prepare(const QString &sql)
{
    sqlite3_stmt *handle = nullptr;
    if (sqlite3_prepare_v2(mDb, sql.toUtf8().constData(), -1, &handle, nullptr) != SQLITE_OK) {
        sqlite3_finalize(handle);
        failWithLastError();
    }
    return SqliteStatement(handle);
}

void SqliteSession::recordRowCount(const QString &table, qint64 rows)
{
    const SqliteStatement insert = prepare(QStringLiteral("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, NULL, ?)"));
    const QByteArray name = table.toUtf8();
    const QByteArray stat = QByteArray::number(std::max<qint64>(rows, 1));
    sqlite3_bind_text(insert.handle(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.handle(), 2, stat.constData(), int(stat.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(insert.handle()) != SQLITE_DONE)
        failWithLastError();
    exec(QStringLiteral("ANALYZE sqlite_schema")); // reloads the statistics
}

SqliteSession::Transaction::Transaction(SqliteSession &session) : mSession(session)
{
    mSession.exec(QStringLiteral("BEGIN"));
}

SqliteSession::Transaction::~Transaction()
{
    if (mOpen)
        sqlite3_exec(mSession.mDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteSession::Transaction::commit()
{
    mSession.exec(QStringLiteral("COMMIT"));
    mOpen = false;
}

} // namespace quarrow
