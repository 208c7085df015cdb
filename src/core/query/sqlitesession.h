#pragma once

#include "accessexpression.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace quarrow {

// `name` as an SQLite identifier: in double quotes, inner quotes doubled.
QString quotedName(const QString &name);

// A prepared statement, finalized when it goes.
class SqliteStatement
{
public:
    explicit SqliteStatement(sqlite3_stmt *handle = nullptr) : mHandle(handle) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept : mHandle(other.mHandle) { other.mHandle = nullptr; }
    SqliteStatement &operator=(SqliteStatement &&) = delete;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    sqlite3_stmt *handle() const { return mHandle; }

private:
    sqlite3_stmt *mHandle;
};

// Why a query was interrupted: stopped by the caller, or still running when
// its time was up.
class QueryInterrupted : public QueryError
{
public:
    enum class Reason { Stopped, TimedOut };
    QueryInterrupted(Reason reason, const QString &description) : QueryError(description), mReason(reason) {}
    Reason reason() const { return mReason; }

private:
    Reason mReason;
};

// The SQLite connection that saved queries run on: a scratch database of
// its own, never a file of the user, with the Jet functions and collation
// registered. Its pages, its sorts and its temporary results live in a
// memory cache of a fixed size and spill beyond it into files of SQLite's
// temporary folder ($SQLITE_TMPDIR, $TMPDIR, else /var/tmp or /tmp), which
// are unlinked as they are made: nothing of them is left once the session
// ends or the process dies. Every failure is a QueryError; SQLite's own
// messages are given in Access's words where Access has some (an unknown
// name asks for a parameter). One session belongs to one thread.
class SqliteSession
{
public:
    // The memory cache of one session, in KiB; a running query uses little
    // more than that, whatever the size of the tables or of its result.
    static constexpr int kCacheKib = 16 * 1024;

    SqliteSession();
    ~SqliteSession();
    SqliteSession(const SqliteSession &) = delete;
    SqliteSession &operator=(const SqliteSession &) = delete;

    sqlite3 *handle() const { return mDb; }

    // Runs statements that return no rows.
    void exec(const QString &sql);
    SqliteStatement prepare(const QString &sql);

    // Throws the QueryError for SQLite's last failure on this connection.
    [[noreturn]] void failWithLastError() const;
    // Throws a QueryError for `what`, a message of SQLite's or of the caller's.
    [[noreturn]] static void fail(const QString &what);

    // How long-running work is ended: `stopped` is asked often while SQLite
    // works, and while tables are loaded (checkInterruption()); once it holds,
    // or once the deadline has passed, the work fails with a QueryInterrupted.
    // Called from the session's thread.
    void setStopCheck(std::function<bool()> stopped) { mStopped = std::move(stopped); }
    // A deadline for the work to come; none by default. A QueryInterrupted
    // for a deadline says "TimedOut"; its description is for the caller to
    // replace with one that names the query and the limit.
    void setDeadline(std::chrono::steady_clock::time_point deadline) { mDeadline = deadline; }
    void clearDeadline() { mDeadline.reset(); }
    // Throws the QueryInterrupted when the work is to end now.
    void checkInterruption();

    // Enters a table's row count into the planner's statistics: without one
    // it takes every table to be of the same size and may index the largest
    // one for each join; with it, it scans the large one and indexes the
    // small one.
    void recordRowCount(const QString &table, qint64 rows);

    // A transaction that rolls back unless committed.
    class Transaction
    {
    public:
        explicit Transaction(SqliteSession &session);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        SqliteSession &mSession;
        bool mOpen = true;
    };

private:
    static int onProgress(void *session);
    std::optional<QueryInterrupted::Reason> interruption() const;
    [[noreturn]] void failInterrupted(QueryInterrupted::Reason reason) const;

    sqlite3 *mDb = nullptr;
    std::function<bool()> mStopped;
    std::optional<std::chrono::steady_clock::time_point> mDeadline;
    // Why SQLite was last told to interrupt its work.
    std::optional<QueryInterrupted::Reason> mInterrupted;
};

} // namespace quarrow
