#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace quarrow {

class Database;

// One MSysQueries row of a saved query (Null text as empty, Null numbers as 0).
struct QueryRow
{
    int attribute = 0;
    int flag = 0;
    QString name1;
    QString name2;
    QString expression;
    int64_t lvExtra = 0;
    QByteArray order;
};

// A saved query of the catalog (an MSysObjects object of type 5) with its
// MSysQueries rows, ordered by attribute, then by their Order counter.
struct SavedQuery
{
    enum class Kind {
        Select,
        MakeTable,
        Append,
        Update,
        Delete,
        Crosstab,
        Ddl,
        PassThrough,
        Union,
        Unknown, // neither the rows nor the catalog name a kind
    };

    QString name;
    uint32_t id = 0;
    uint32_t objectFlags = 0;
    Kind kind = Kind::Unknown;
    std::vector<QueryRow> rows;

    // The hidden record-source and row-source queries of forms and reports
    // ("~sq_..."): not saved queries of the user.
    bool isRecordSource() const;
    // Whether the query returns rows (select, union, crosstab).
    bool returnsRows() const;
};

// "select", "make-table", "append", "update", "delete", "crosstab", "DDL",
// "pass-through", "union" or "unknown".
QString kindName(SavedQuery::Kind kind);

// Every saved query of the database, in catalog order. A file without
// MSysQueries gives its queries without rows. Throws the reader's
// AccessError when MSysQueries cannot be read.
std::vector<SavedQuery> readSavedQueries(const Database &database);

// The query's SQL text as Access shows it: clauses on lines of their own
// separated by CR LF, bracketed names, and the closing ";" + CR LF; DDL and
// pass-through queries give their stored text unchanged.
QString sqlText(const SavedQuery &query);

} // namespace quarrow
