#include "jetfunctions.h"

#include "accessfunctions.h"
#include "jetcollation.h"

#include <QString>

#include <sqlite3.h>

#include <new>

namespace quarrow {

namespace {

// A call with too few or too many arguments fails before the implementation
// reads one: SQLite lets a statement call a function with any number ("f(*)"
// is a call with none), whatever the translation wrote.
bool countFits(sqlite3_context *ctx, const AccessFunction &f, int argc)
{
    if (argc >= f.minArgs && argc <= f.maxArgs)
        return true;
    const QString takes = f.minArgs == f.maxArgs ? QString::number(f.minArgs)
                                                 : QStringLiteral("%1 to %2").arg(f.minArgs).arg(f.maxArgs);
    const QByteArray message = QStringLiteral("Wrong number of arguments used with function %1: %2 given, it takes %3.")
                                   .arg(QLatin1String(f.name))
                                   .arg(argc)
                                   .arg(takes)
                                   .toUtf8();
    sqlite3_result_error(ctx, message.constData(), int(message.size()));
    return false;
}

// Every function's entry point: the table's entry is the user data. A VBA
// error thrown becomes the statement's error.
void callScalar(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const auto &f = *static_cast<const AccessFunction *>(sqlite3_user_data(ctx));
    if (!countFits(ctx, f, argc))
        return;
    try {
        f.call(ctx, argc, argv);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error(ctx, "Out of memory.", -1);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void callFinal(sqlite3_context *ctx)
{
    const auto &f = *static_cast<const AccessFunction *>(sqlite3_user_data(ctx));
    try {
        f.final(ctx);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void registerFunction(sqlite3 *db, const AccessFunction &f)
{
    // Deterministic functions let SQLite compute a constant argument once;
    // only the clock's are not. Every function takes any number of
    // arguments here and checks the count itself: SQLite's own refusal
    // would name jet_<name> rather than the function the query named.
    void *entry = const_cast<AccessFunction *>(&f);
    const int flags = SQLITE_UTF8 | (f.clock ? 0 : SQLITE_DETERMINISTIC);
    switch (f.kind) {
    case FunctionKind::Scalar:
    case FunctionKind::Operator:
        sqlite3_create_function_v2(db, f.sqlName, -1, flags, entry, callScalar, nullptr, nullptr, nullptr);
        break;
    case FunctionKind::Aggregate:
        sqlite3_create_function_v2(db, f.sqlName, -1, flags, entry, nullptr, callScalar, callFinal, nullptr);
        break;
    case FunctionKind::SqliteAggregate:
        break;
    }
}

} // namespace

void registerJetFunctions(sqlite3 *db)
{
    registerJetCollation(db);
    for (const AccessFunction &f : accessFunctions())
        registerFunction(db, f);
}

} // namespace quarrow
