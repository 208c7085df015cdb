#pragma once

#include "access/tabledef.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quarrow {

class Database;

// What a saved query reads from: a table of the file copied into SQLite, a
// query as an SQLite view, or a query's rows copied into a table.
struct QuerySource
{
    QString name;       // the SQLite table or view
    QStringList columns;
    bool table = false; // a table of the file, not a query
    const Database *holder = nullptr; // a table's: the file its rows are in (a linked table's back-end)
    bool materialized = false; // a query's rows, copied into a table
    QSet<QString> numericColumns; // lowercased: columns declared to hold numbers, dates or Yes/No
    std::map<QString, uint32_t> complexColumns; // lowercased multi-valued and attachment fields: their complex ids
    // A query's columns computed by expressions of a clear type (see
    // translateTypedExpression()), in column order; empty when none is known.
    std::vector<std::optional<JetType>> computedTypes;
};

// The sources of one SELECT, by the name the SQL uses for each (its alias or
// its own name), in FROM order.
using NamedSources = std::vector<std::pair<QString, const QuerySource *>>;

} // namespace quarrow
