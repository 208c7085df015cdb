#pragma once

#include <QString>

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

// The SQLite connection that saved queries run on: a scratch database of
// its own, never a file of the user, with the Jet functions and collation
// registered. Every failure is a QueryError; SQLite's own messages are
// given in Access's words where Access has some (an unknown name asks for a
// parameter). One session belongs to one thread.
class SqliteSession
{
public:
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
    sqlite3 *mDb = nullptr;
};

} // namespace quarrow
