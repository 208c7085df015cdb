#pragma once

#include "savedquery.h"

#include <QString>

#include <vector>

namespace quarrow {

class Database;

// One row of the views rowset: the query's name (TABLE_NAME) and its SQL
// text (VIEW_DEFINITION).
struct ViewEntry
{
    QString name;
    QString definition;
};

// Why a saved query is not a view, or nothing when it is one.
enum class ViewExclusion {
    None,
    RecordSource,  // a form's or report's hidden "~sq_" query
    NoRows,        // an action, DDL or pass-through query
    Parameters,    // declared parameters, or a form or report reference
    Unresolved,    // a table, query, bracketed field name or Table.Field that does not resolve
};

// Decides membership as the provider does: select, union and crosstab
// queries that need no parameter and whose names all resolve (a query built
// on a query that is not a view is not one either). `queries` is the file's
// readSavedQueries(); the database is asked for the tables' columns.
class ViewsRowset
{
public:
    ViewsRowset(const Database &database, const std::vector<SavedQuery> &queries);

    ViewExclusion exclusion(const SavedQuery &query) const;
    // The views, in catalog order, with their SQL text.
    std::vector<ViewEntry> rows() const;

private:
    ViewExclusion decide(const SavedQuery &query, int depth) const;
    bool namesResolve(const SavedQuery &query, int depth) const;
    QStringList outputNames(const QString &source, int depth, bool *open) const;
    const SavedQuery *findQuery(const QString &name) const;
    bool isTable(const QString &name) const;

    const Database &mDatabase;
    const std::vector<SavedQuery> &mQueries;
};

// The views rowset of a database (reads MSysQueries once). Throws the
// reader's AccessError when the catalog cannot be read.
std::vector<ViewEntry> viewsRowset(const Database &database);

} // namespace quarrow
