#pragma once

#include "access/tabledef.h"
#include "sqlitesession.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quarrow {

class Database;
class QueryCompiler;

// The values of one row of a saved query, in column order: each Null
// (nullopt) or its text form.
using QueryValues = std::vector<std::optional<QString>>;

// Runs the saved select queries of one file as the provider does for
// "Select * from [name]": the query's Access SQL is translated to SQLite and
// run over a copy of the tables it reads, each table loaded once, when a
// query first needs it, into a scratch database of bounded memory that
// spills into temporary files (SqliteSession). Queries built on other queries work. Nothing
// is ever written to the file; action queries are never run.
//
// What runs: select, crosstab and union queries with joins, WHERE, GROUP BY, HAVING, ORDER BY,
// DISTINCT, TOP n and TOP n PERCENT (rounded up; ties included; with
// DISTINCT, counted after duplicates are removed), subqueries
// and derived tables ("(SELECT …) AS x", "[SELECT …]. AS x"; SQL text of
// their own, as a union's halves), output columns that name other output
// columns' aliases, a SELECT without tables (one row), the parts of a
// multi-valued or attachment field (Table.Field.Value, Field.FileName…: one
// row per value, as Access gives them), and the expressions
// translateAccessExpression() accepts; a crosstab's columns are its row
// headings, then one per pivot value (the IN list's, or the data's in
// ascending order; Null as "<>"), a cell without rows being Null. A union's
// parts are SQL text of their own ("SELECT …" with joins, WHERE, GROUP BY,
// HAVING, * and aliases named by other columns; "(SELECT …)";
// "TABLE x"); its names are the first part's.
// A query that other queries read is run once, into a table of its rows.
// A select or crosstab column computed by an expression takes the text form
// of the type translateTypedExpression() finds for it (a date as a date,
// Currency, Yes/No as True/False), also when another query reads it; a
// union's columns follow plain column references only.
// A linked table's rows are read from the file that holds them (see
// LinkedTables; a link to anything but an Access database fails).
// Only the fields some saved query names are loaded (every field of a table
// that a query reads with "*"); a table that fails to load fails each query
// that reads it with the same failure.
// Everything else fails with a QueryError naming it: what Access refuses
// (a union part without FROM, an aggregate in WHERE, a circular alias),
// TOP with DISTINCTROW over several sources, tables in other databases,
// parameters, undefined functions, unknown names. The reader's AccessError
// passes through.
//
// One runner belongs to one thread; it must not outlive its Database.
// Its failures are QueryErrors (QueryInterrupted when stopped or out of
// time, see sqlitesession.h) or the reader's AccessErrors.
class QueryRunner
{
public:
    explicit QueryRunner(const Database &database);
    ~QueryRunner();
    QueryRunner(const QueryRunner &) = delete;
    QueryRunner &operator=(const QueryRunner &) = delete;

    // Receives each row as SQLite produces it, with the result's column
    // names as Access names them. The references are valid during the call.
    using RowVisitor = std::function<void(const QStringList &columns, const QueryValues &values)>;

    // Runs "Select * from [" + name + "]" and hands its rows to `visit` one
    // at a time: nothing holds the whole result, which may be larger than
    // memory or never end. A failure after some rows were visited ends the
    // run there. With `wanted`, a value is given its text form only when
    // wanted(type) holds for the type that form is written as (Text for
    // text; BigInt for a whole number, Double for any other, or the
    // Currency, Single, DateTime or Boolean of the column or of the
    // expression that computes it); the others are left out as if Null.
    // Throws a QueryInterrupted when the stop check holds or the time limit
    // is up (between rows, or within some tens of microseconds of SQLite's
    // work, however long one step of a query takes).
    void run(const QString &name, const RowVisitor &visit, const std::function<bool(JetType)> &wanted = {});

    // The names of the query's result columns, as run() gives them; the
    // query is made ready to run (the tables it reads are loaded) but not
    // run. Throws as run() does.
    QStringList columnNames(const QString &name);

    // Asked often while a query runs; once it holds, run() ends with a
    // QueryInterrupted (Stopped). Nothing of the file is lost: a table whose
    // load was stopped is loaded again when a query next needs it.
    void setStopCheck(std::function<bool()> stopped);
    // The longest one run() may take, loading the tables its query reads
    // included; zero (the default) for no limit. A query still running then
    // ends with a QueryInterrupted (TimedOut) naming it and the limit.
    void setTimeLimit(std::chrono::milliseconds limit) { mTimeLimit = limit; }

private:
    void runRows(const QString &name, const RowVisitor &visit, const std::function<bool(JetType)> &wanted);

    std::unique_ptr<SqliteSession> mSession;
    std::chrono::milliseconds mTimeLimit{0};
    std::unique_ptr<QueryCompiler> mCompiler;
};

} // namespace quarrow
