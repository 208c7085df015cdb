#pragma once

#include "query/queryrunner.h"

#include <QStringList>

#include <vector>

namespace quarrow::test {

using Rows = std::vector<QueryValues>;

// Every row of a saved query at once, for checking small results.
struct QueryRows
{
    QStringList columns;
    Rows rows;
};

inline QueryRows collectRows(QueryRunner &runner, const QString &name)
{
    QueryRows result;
    result.columns = runner.columnNames(name);
    runner.run(name, [&](const QStringList &, const QueryValues &values) { result.rows.push_back(values); });
    return result;
}

} // namespace quarrow::test
