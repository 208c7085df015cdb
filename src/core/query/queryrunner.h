#pragma once

#include "access/linkedtables.h"
#include "access/tabledef.h"
#include "accessexpression.h"
#include "savedquery.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

struct sqlite3;

namespace quarrow {

class Database;

// The rows a saved query returns: column names as Access names them, and
// each value as Null or its text form.
struct QueryResult
{
    QStringList columns;
    std::vector<std::vector<std::optional<QString>>> rows;
};

// Runs the saved select queries of one file as the provider does for
// "Select * from [name]": the query's Access SQL is translated to SQLite and
// run over an in-memory copy of the tables it reads, each table loaded once,
// when a query first needs it. Queries built on other queries work. Nothing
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
class QueryRunner
{
public:
    explicit QueryRunner(const Database &database);
    ~QueryRunner();
    QueryRunner(const QueryRunner &) = delete;
    QueryRunner &operator=(const QueryRunner &) = delete;

    // Runs "Select * from [" + name + "]". With `wanted`, a value is given
    // its text form only when wanted(type) holds for the type that form is
    // written as (Text for text; BigInt for a whole number, Double for any
    // other, or the Currency, Single, DateTime or Boolean of the column or
    // of the expression that computes it);
    // the others are left out as if Null.
    QueryResult run(const QString &name, const std::function<bool(JetType)> &wanted = {});

private:
    struct Source
    {
        QString name;       // the SQLite table or view
        QStringList columns;
        bool table = false; // a table of the file, not a query
        bool materialized = false; // a query's rows, copied into a table
        QSet<QString> numericColumns; // lowercased: columns declared to hold numbers, dates or Yes/No
        std::map<QString, uint32_t> complexColumns; // lowercased multi-valued and attachment fields: their complex ids
        // A query's columns computed by expressions of a clear type (see
        // translateTypedExpression()), in column order; empty when none is known.
        std::vector<std::optional<JetType>> computedTypes;
    };

    const Source &source(const QString &name, int depth);
    Source loadTable(const QString &name);
    void materialize(Source &s);
    void recordRowCount(const QString &table, qint64 rows);
    Source createView(const SavedQuery &query, int depth);
    struct SelectParts;
    struct SelectOutput;
    using Sources = std::vector<std::pair<QString, const Source *>>; // (name used in SQL, source)
    QString selectStatement(const SavedQuery &query, int depth, QStringList &columns,
                            std::vector<std::optional<JetType>> *types = nullptr);
    SelectParts selectParts(const SavedQuery &query, int depth);
    void expandComplexParts(SelectParts &parts, const Sources &sources, int depth, std::map<QString, QString> &joins);
    static ColumnTypeLookup typeLookup(const Sources &sources, const std::vector<std::map<QString, JetType>> &types);
    static std::vector<SelectOutput> selectOutputs(const SelectParts &parts, const Sources &sources,
                                                   const ColumnTypeLookup &lookup, const QString &queryName);
    QString selectBody(const SelectParts &parts, const Sources &sources, const std::map<QString, QString> &complexJoins);
    static QStringList distinctRowIds(const SelectParts &parts, const Sources &sources, QString &distinct);
    static QString topStatement(const SelectParts &parts, const QString &distinct, const QStringList &items,
                                const QString &body, const QStringList &orderKeys, const QStringList &orderHows,
                                const QStringList &names);
    std::map<QString, JetType> columnTypes(const Source &s);
    QString derivedTable(const QString &stored, int depth);
    QString complexValuesExpanded(const QString &expression, const std::vector<std::pair<QString, const Source *>> &sources,
                                  int depth, std::map<QString, QString> &joins);
    QString complexJoin(const QString &used, const QString &field, uint32_t complexId, const QString &alias, int depth);
    SavedQuery crosstabAsSelect(const SavedQuery &query, int depth);
    static bool groupsBeforePivoting(const SavedQuery &select);
    SavedQuery pivotOfGroups(const SavedQuery &query, const SavedQuery &select, const QueryRow &value,
                             const QString &pivotExpression, const QStringList &listed, int depth);
    std::vector<std::pair<QString, QString>> pivotValues(const QStringList &listed, const QString &distinctSql);
    QString unionStatement(const SavedQuery &query, int depth, QStringList &columns);
    QString compoundSelect(const QString &text, int depth, QStringList &columns);
    QString selectText(const QString &text, int depth, QStringList &columns);
    QString unionPart(const QString &text, int depth, QStringList &columns);
    QString fromText(const QString &text, int depth, std::vector<std::pair<QString, QStringList>> *read = nullptr);
    void exec(const QString &sql);
    [[noreturn]] void fail(const QString &what);
    const SavedQuery *findQuery(const QString &name) const;

    const Database &mDatabase;
    LinkedTables mLinkedTables; // linked tables' rows, from the files that hold them
    std::vector<SavedQuery> mQueries;
    std::map<QString, Source> mSources; // by lowercased Access name
    std::map<QString, std::exception_ptr> mFailedTables; // by lowercased name: why it could not be loaded
    QSet<QString> mReadByQueries;       // lowercased names other queries' FROM clauses read
    QSet<QString> mNamesRead;           // lowercased: every name any query mentions
    QSet<QString> mWholeTables;         // lowercased: names mentioned by queries that select "*"
    bool mLoadEverything = false;       // some query's text could not be read through
    sqlite3 *mDb = nullptr;
};

} // namespace quarrow
