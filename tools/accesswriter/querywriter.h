#pragma once

// Saved queries as Access stores them: MSysQueries rows and catalog flags.

#include "databasedesign.h"

#include <vector>

namespace quarrow {

// The columns of MSysQueries, in the order the rows below use.
std::vector<ColumnDesign> msysQueriesColumns();

// The MSysQueries rows of `query`, whose catalog id is `objectId`. Sets
// `error` for an unknown parameter type or a query kind missing its parts.
std::vector<Row> queryRows(const QueryDesign &query, qint32 objectId, QString *error);

// The MSysObjects Flags of the query: the type bits, plus 0x8 when hidden.
quint32 queryObjectFlags(const QueryDesign &query);

} // namespace quarrow
