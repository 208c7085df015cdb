#pragma once

#include "access/linkedtables.h"
#include "accessexpression.h"
#include "querysource.h"
#include "savedquery.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace quarrow {

class Database;
class SqliteSession;

// Turns the saved queries of one file into SQLite: each query becomes a view
// (or, when other queries read it, a table of its rows) over copies of the
// file's tables, loaded into the session when a query first needs them.
// Its parts, by file:
//   querysources.cpp   the sources: tables loaded, queries made views or
//                      tables of rows, derived tables
//   selectbuilder.cpp  a saved select query's SELECT, from its MSysQueries rows
//   complexfields.cpp  the values of multi-valued and attachment fields
//   crosstab.cpp       crosstabs as selects with a column per pivot value
//   sqltextquery.cpp   unions and the SQL text of their parts, subqueries and
//                      derived tables
// Every failure is a QueryError, or the reader's AccessError from loading a
// table. One compiler belongs to one thread; it must not outlive its
// Database or its session.
class QueryCompiler
{
public:
    QueryCompiler(const Database &database, SqliteSession &session);

    // The source a saved query or table of the file is read from (any case),
    // loaded or made on first use.
    QuerySource &source(const QString &name)
    {
        source(name, 0);
        return mSources.at(name.toLower());
    }
    // Runs a query's view once into a table of its rows, so that it is not
    // run again for itself and for each query built on it.
    void materialize(QuerySource &s);
    // Whether other queries' FROM clauses read this name.
    bool readByQueries(const QString &name) const { return mReadByQueries.contains(name.toLower()); }

private:
    // The rows of a saved select query, by clause.
    struct SelectParts
    {
        int options = 0; // the Options row's flags
        QString top;
        std::vector<const QueryRow *> tables, joins, outputs, groups, orders;
        const QueryRow *where = nullptr;
        const QueryRow *having = nullptr;
        std::deque<QueryRow> made; // rows changed here: derived tables named after their views, expanded parts
    };
    struct SelectOutput;

    // querysources.cpp
    const QuerySource &source(const QString &name, int depth);
    QuerySource loadFileTable(const QString &name);
    QuerySource createView(const SavedQuery &query, int depth);
    QString derivedTable(const QString &stored, int depth);
    std::map<QString, JetType> columnTypes(const QuerySource &s);
    const SavedQuery *findQuery(const QString &name) const;
    // What translating an expression of a statement at `depth` draws on:
    // its subqueries read the file's tables and queries as it does.
    TranslationContext translation(int depth);

    // selectbuilder.cpp
    QString selectStatement(const SavedQuery &query, int depth, QStringList &columns,
                            std::vector<std::optional<JetType>> *types = nullptr);
    SelectParts selectParts(const SavedQuery &query, int depth);
    std::vector<SelectOutput> selectOutputs(const SelectParts &parts, const NamedSources &sources,
                                            const ColumnTypeLookup &lookup, const QString &queryName, int depth);
    QString selectBody(const SelectParts &parts, const NamedSources &sources,
                       const std::map<QString, QString> &complexJoins, int depth);
    static QStringList distinctRowIds(const SelectParts &parts, const NamedSources &sources, QString &distinct);
    static QString topStatement(const SelectParts &parts, const QString &distinct, const QStringList &items,
                                const QString &body, const QStringList &orderKeys, const QStringList &orderHows,
                                const QStringList &names);

    // complexfields.cpp
    void expandComplexParts(SelectParts &parts, const NamedSources &sources, int depth,
                            std::map<QString, QString> &joins);
    QString complexValuesExpanded(const QString &expression, const NamedSources &sources, int depth,
                                  std::map<QString, QString> &joins);
    QString complexJoin(const QString &used, const QString &field, const QuerySource &owner, const QString &alias,
                        int depth);
    const QuerySource &complexValues(const Database &holder, const QString &flatName, int depth);

    // crosstab.cpp
    SavedQuery crosstabAsSelect(const SavedQuery &query, int depth);
    static bool groupsBeforePivoting(const SavedQuery &select);
    SavedQuery pivotOfGroups(const SavedQuery &query, const SavedQuery &select, const QueryRow &value,
                             const QString &pivotExpression, const QStringList &listed, int depth);
    std::vector<std::pair<QString, QString>> pivotValues(const QStringList &listed, const QString &distinctSql,
                                                         int depth);

    // sqltextquery.cpp
    QString unionStatement(const SavedQuery &query, int depth, QStringList &columns);
    QString compoundSelect(const QString &text, int depth, QStringList &columns);
    QString unionPart(const QString &text, int depth, QStringList &columns);
    QString selectText(const QString &text, int depth, QStringList &columns);
    QString fromText(const QString &text, int depth, std::vector<std::pair<QString, QStringList>> *read = nullptr);

    const Database &mDatabase;
    LinkedTables mLinkedTables; // linked tables' rows, from the files that hold them
    SqliteSession &mSession;
    std::vector<SavedQuery> mQueries;
    std::map<QString, QuerySource> mSources; // by lowercased Access name
    std::map<QString, std::exception_ptr> mFailedTables; // by lowercased name: why it could not be loaded
    QSet<QString> mReadByQueries;       // lowercased names other queries' FROM clauses read
    QSet<QString> mNamesRead;           // lowercased: every name any query mentions
    QSet<QString> mWholeTables;         // lowercased: names mentioned by queries that select "*"
    bool mLoadEverything = false;       // some query's text could not be read through
    int mExpressionNesting = 0;         // levels of the translations' recursion under way
    int mNestedSelects = 0;             // SQL texts being translated within one another
};

// An output column made for one pivot value of a crosstab (an Attribute no
// MSysQueries row has); its Name2 holds the SQLite condition that picks the
// value's rows.
constexpr int kPivotCell = 1006;

} // namespace quarrow
