// The aggregates SQLite lacks: Var, VarP, StDev, StDevP, First and Last.

#include "jetimplementations.h"
#include "jetvalues.h"

#include <sqlite3.h>

#include <cmath>

namespace quarrow::jet {

namespace {

// The mean and the sum of squared deviations, updated per value (Welford),
// Null ignored.
struct Spread
{
    int64_t count;
    double mean;
    double squares;
};

// A sample needs two values, a population one.
void spreadFinal(sqlite3_context *ctx, bool population, bool root)
{
    const auto *s = static_cast<Spread *>(sqlite3_aggregate_context(ctx, 0));
    if (!s || s->count < (population ? 1 : 2))
        return sqlite3_result_null(ctx);
    const double variance = s->squares / double(population ? s->count : s->count - 1);
    sqlite3_result_double(ctx, root ? std::sqrt(variance) : variance);
}

// The value of the group's first or last row as the rows are read, Null
// included.
struct Picked
{
    bool seen;
    sqlite3_value *value;
};

void pick(sqlite3_context *ctx, sqlite3_value *v, bool last)
{
    auto *p = static_cast<Picked *>(sqlite3_aggregate_context(ctx, sizeof(Picked)));
    if (!p)
        return sqlite3_result_error_nomem(ctx);
    if (p->seen && !last)
        return;
    sqlite3_value_free(p->value);
    p->value = sqlite3_value_dup(v);
    p->seen = true;
}

} // namespace

void jetSpreadStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return;
    auto *s = static_cast<Spread *>(sqlite3_aggregate_context(ctx, sizeof(Spread)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    const double x = numberOf(argv[0]);
    ++s->count;
    const double delta = x - s->mean;
    s->mean += delta / double(s->count);
    s->squares += delta * (x - s->mean);
}

void jetVarFinal(sqlite3_context *ctx)
{
    spreadFinal(ctx, false, false);
}

void jetVarPFinal(sqlite3_context *ctx)
{
    spreadFinal(ctx, true, false);
}

void jetStDevFinal(sqlite3_context *ctx)
{
    spreadFinal(ctx, false, true);
}

void jetStDevPFinal(sqlite3_context *ctx)
{
    spreadFinal(ctx, true, true);
}

void jetFirstStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    pick(ctx, argv[0], false);
}

void jetLastStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    pick(ctx, argv[0], true);
}

void jetPickFinal(sqlite3_context *ctx)
{
    auto *p = static_cast<Picked *>(sqlite3_aggregate_context(ctx, 0));
    if (!p || !p->value)
        return sqlite3_result_null(ctx);
    sqlite3_result_value(ctx, p->value);
    sqlite3_value_free(p->value);
    p->value = nullptr;
}

} // namespace quarrow::jet
