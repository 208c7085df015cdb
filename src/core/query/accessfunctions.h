#pragma once

#include "access/tabledef.h"

#include <QStringView>

#include <cstdint>
#include <span>

struct sqlite3_context;
struct sqlite3_value;

namespace quarrow {

// The one table of the functions a translated Access expression calls: the
// VBA functions a query may name, the aggregates, and the helpers that the
// translation of operators calls. translateAccessExpression() reads it for
// the names, argument counts and result types; registerJetFunctions() for
// the names, argument counts and implementations.

// An implementation. It is called only with an argument count within the
// entry's bounds (the registration checks it first); a std::exception it
// throws becomes the statement's error with the exception's message.
using JetScalar = void (*)(sqlite3_context *ctx, int argc, sqlite3_value **argv);
using JetFinal = void (*)(sqlite3_context *ctx);

// The type whose text form a call's values take (see
// translateTypedExpression()), from the function and its arguments' types.
enum class ResultRule : uint8_t {
    Open,               // the values' storage decides
    Fixed,              // always the entry's `type`
    KeepsDateOrCurrency, // the first argument's type when DateTime or Currency (Int, Fix)
    KeepsCurrency,      // the first argument's type when Currency (Abs, Round)
    AllArguments,       // the arguments' type when all agree, a Null agreeing with any (Nz)
    AfterFirst,         // the same for all but the first (IIf, Choose)
    EverySecond,        // the same for the second, fourth… (Switch's values)
    FirstArgument,      // the first argument's (Min, Max, First, Last)
    CurrencySum,        // Currency for a Currency argument (Sum)
};

enum class FunctionKind : uint8_t {
    Scalar,          // a VBA function a query may name
    Aggregate,       // an aggregate implemented here (First, StDev…)
    SqliteAggregate, // an aggregate SQLite has (Sum, Min…): nothing to register
    Operator,        // called only by the translation of an operator or a condition
};

struct AccessFunction
{
    const char *name;    // as Access spells it; for an operator, the SQLite name alone
    const char *sqlName; // the SQLite function the translation calls
    int minArgs;
    int maxArgs;
    FunctionKind kind;
    ResultRule result;
    JetType type;        // for ResultRule::Fixed
    bool textForm;       // also named with a $ (Left$ gives what Left gives)
    bool clock;          // reads the clock: never computed once for a statement
    JetScalar call;      // a scalar's implementation, an aggregate's step
    JetFinal final;      // an aggregate's end
};

// Every entry, operators included.
std::span<const AccessFunction> accessFunctions();

// The function a query names (lowercase; with a $ for a text form), or
// nullptr: operators are never found by name.
const AccessFunction *findAccessFunction(QStringView lowerName);

} // namespace quarrow
