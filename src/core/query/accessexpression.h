#pragma once

#include "failure.h"

#include <QString>

namespace quarrow {

// Why a saved query cannot run here; the description names the cause.
class QueryError : public RuntimeError
{
public:
    using RuntimeError::RuntimeError;
};

// Translates one Access SQL expression (as MSysQueries keeps it) into
// SQLite, for the functions and collation QueryRunner registers: "..."
// strings, #dates# (U.S. order), & and + with their Null rules, text
// compared without regard to case (columns carry the collation JET, other
// text is given it), Like with Access's wildcards, Between,
// In, Is Null and the VBA functions queries commonly use. Throws a
// QueryError naming what is not supported: an undefined function, a
// subquery, a form reference, a malformed expression.
// A non-empty `aggregateFilter` (SQLite) limits every aggregate to the rows
// it holds for (a crosstab's cell).
QString translateAccessExpression(const QString &expression, const QString &aggregateFilter = {});
// The same for a condition (WHERE, HAVING, ON): an SQLite truth, so that
// SQLite can use an index for "a = b".
QString translateAccessCondition(const QString &expression);

} // namespace quarrow
