#include "sqlitesession.h"

#include "accessexpression.h"
#include "jetfunctions.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

namespace quarrow {

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(mHandle);
}

namespace {

// SQLite does its work in steps of virtual machine instructions; every this
// many it asks whether to go on: some tens of microseconds.
constexpr int kInstructionsPerCheck = 1000;

// The folder SQLite keeps its temporary files in, found as SQLite finds it.
QString temporaryFolder()
{
    for (const char *variable : {"SQLITE_TMPDIR", "TMPDIR"}) {
        const char *value = std::getenv(variable);
        if (value && *value && QFileInfo(QString::fromLocal8Bit(value)).isDir())
            return QString::fromLocal8Bit(value);
    }
    for (const char *folder : {"/var/tmp", "/usr/tmp", "/tmp"}) {
        const QFileInfo info{QLatin1String(folder)};
        if (info.isDir() && info.isWritable())
            return info.filePath();
    }
    return QStringLiteral(".");
}

} // namespace

SqliteSession::SqliteSession()
{
    // Memory statistics take a global lock on every allocation; nothing here
    // reads them. (Refused harmlessly once SQLite has started.)
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(configured);
    // An empty name: a database of its own in a temporary file, made when
    // the cache first spills and deleted on closing.
    if (sqlite3_open_v2("", &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(mDb);
        throw QueryError(QStringLiteral("The query engine could not start."));
    }
    // A double-quoted name that matches no column must fail, not become text.
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    registerJetFunctions(mDb);
    sqlite3_progress_handler(mDb, kInstructionsPerCheck, &SqliteSession::onProgress, this);
    // A scratch copy: no syncing, no locking, the journal in memory (it
    // holds little: a table loaded in a transaction adds pages, and only
    // pages that were there before are journaled). The cache bounds the
    // memory of the tables and of each sort (a sort spills beyond the
    // cache's size); temporary results spill to files too.
    exec(QStringLiteral("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; "
                        "PRAGMA temp_store=FILE; PRAGMA cache_size=-%1")
             .arg(kCacheKib));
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
    switch (sqlite3_errcode(mDb)) {
    case SQLITE_INTERRUPT:
        if (mInterrupted)
            failInterrupted(*mInterrupted);
        break;
    case SQLITE_FULL:
        throw QueryError(QStringLiteral("There is no room left in the temporary folder %1 for the query's "
                                        "working data.")
                             .arg(temporaryFolder()));
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        throw QueryError(QStringLiteral("The query's working data cannot be kept in the temporary folder %1 (%2).")
                             .arg(temporaryFolder(), QString::fromUtf8(sqlite3_errmsg(mDb))));
    default:
        break;
    }
    fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
}

std::optional<QueryInterrupted::Reason> SqliteSession::interruption() const
{
    if (mStopped && mStopped())
        return QueryInterrupted::Reason::Stopped;
    if (mDeadline && std::chrono::steady_clock::now() >= *mDeadline)
        return QueryInterrupted::Reason::TimedOut;
    return std::nullopt;
}

int SqliteSession::onProgress(void *session)
{
    auto *self = static_cast<SqliteSession *>(session);
    self->mInterrupted = self->interruption();
    return self->mInterrupted ? 1 : 0;
}

void SqliteSession::checkInterruption()
{
    if (const auto reason = interruption())
        failInterrupted(*reason);
}

void SqliteSession::failInterrupted(QueryInterrupted::Reason reason) const
{
    throw QueryInterrupted(reason, reason == QueryInterrupted::Reason::Stopped
                                       ? QStringLiteral("The query was stopped.")
                                       : QStringLiteral("The query ran out of time."));
}

void SqliteSession::exec(const QString &sql)
{
    if (sqlite3_exec(mDb, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        failWithLastError();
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
