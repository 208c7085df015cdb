#pragma once

#include "access/tabledef.h"
#include "failure.h"

#include <QString>

#include <functional>
#include <optional>

namespace quarrow {

// Why a saved query cannot run here; the description names the cause.
class QueryError : public RuntimeError
{
public:
    using RuntimeError::RuntimeError;
};

// The Jet type of the column a name in an expression refers to: `qualifier`
// is the table or alias before the dot (empty for a bare field name);
// nullopt when the name is not a column of a known type.
using ColumnTypeLookup = std::function<std::optional<JetType>(const QString &qualifier, const QString &field)>;

// What a translation may draw on besides the expression itself.
struct TranslationContext
{
    // Translates a subquery, given as Access SQL without its brackets, into
    // an SQLite SELECT, or throws a QueryError. Empty: subqueries are refused.
    std::function<QString(const QString &)> subquery{};
    // The types of the columns names refer to (translateTypedExpression());
    // may be empty.
    ColumnTypeLookup columnType{};
    // Non-empty: an SQLite condition that limits every aggregate to the rows
    // it holds for (a crosstab's cell).
    QString aggregateFilter{};
    // Where the levels of the parser's recursion are counted, so that the
    // translations of a statement and of its subqueries, which recurse on
    // one stack, are bounded together ("Expression too complex"); null: each
    // translation counts its own.
    int *nesting = nullptr;
};

// Translates one Access SQL expression (as MSysQueries keeps it) into
// SQLite, for the functions and collation QueryRunner registers: "..."
// strings, #dates# (U.S. order), & and + with their Null rules, text
// compared in Access's order (columns carry the collation JET, other text
// is given it; StrComp uses it too), Like with Access's wildcards, Between,
// In, Is Null and the VBA functions queries commonly use; a subquery
// (In (SELECT …), Exists (SELECT …), a scalar (SELECT …)) through the
// context's translator. Throws a QueryError naming what is not supported:
// an undefined function, a subquery without a translator, a form
// reference, a malformed expression; a call with too few or too many
// arguments for the function (accessFunctions() holds the counts) fails with
// Access's "Wrong number of arguments used with function in query
// expression '<expression>'.".
QString translateAccessExpression(const QString &expression, const TranslationContext &context = {});
// The same for a condition (WHERE, HAVING, ON): an SQLite truth, so that
// SQLite can use an index for "a = b".
QString translateAccessCondition(const QString &expression, const TranslationContext &context = {});

// An expression translated, with the type whose text form Access gives its
// values, where that type is clear and is one whose text form differs from
// a plain number's: DateTime (date literals, the date functions DateAdd,
// DateSerial, DateValue, TimeValue, TimeSerial, CDate, CVDate, Date, Now,
// Time, a date plus or minus a number, Int or Fix of a date), Currency
// (CCur, sums and products of Currency and whole numbers), Boolean
// (CBool, IsNull, IsNumeric, IsDate, and Not/And/Or of Yes/No values; a
// comparison is a number, -1 or 0) and Single (CSng). IIf, Nz, Switch
// and Choose take their branches' type when all agree (a Null branch takes
// any); Min, Max, First and Last take their argument's, Sum a Currency
// argument's (each function's rule is its entry in accessFunctions()); a
// column takes the context's `columnType`'s. Otherwise nullopt: the values'
// storage decides. Throws as translateAccessExpression() does.
struct TypedTranslation
{
    QString sql;
    std::optional<JetType> type;
};
TypedTranslation translateTypedExpression(const QString &expression, const TranslationContext &context);

} // namespace quarrow
