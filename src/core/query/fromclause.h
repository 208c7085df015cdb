#pragma once

#include "savedquery.h"

#include <QString>

#include <functional>
#include <vector>

namespace quarrow {

using TableText = std::function<QString(const QueryRow &)>;
using ConditionText = std::function<QString(const QString &)>;

// The FROM items of a query, as Access nests them: its tables (attribute 5
// rows) in order, each join row (attribute 7) replacing the items that hold
// its two sides by "left JOIN right ON condition", a side that is itself a
// join in parentheses; a second condition between the same items is added
// to their join, the newer first. Items are separated by ", ". The callers
// print tables and conditions in their own dialect.
QString buildFromClause(const std::vector<const QueryRow *> &tables, const std::vector<const QueryRow *> &joins,
                        const TableText &tableText, const ConditionText &conditionText);

} // namespace quarrow
