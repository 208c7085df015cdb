#include "resultvalues.h"

#include "access/valuetext.h"

#include <sqlite3.h>

#include <cmath>

namespace quarrow {

const char *declaredType(JetType type)
{
    switch (type) {
    case JetType::Boolean:
        return "BOOLEAN";
    case JetType::Byte:
    case JetType::Integer:
    case JetType::Long:
    case JetType::BigInt:
        return "INTEGER";
    case JetType::Currency:
        return "CURRENCY";
    case JetType::Single:
        return "SINGLE";
    case JetType::Double:
    case JetType::Numeric:
        return "DOUBLE";
    case JetType::DateTime:
        return "DATETIME";
    default:
        return "TEXT COLLATE JET";
    }
}

JetType declaredJetType(const char *declared)
{
    const QLatin1String type(declared ? declared : "");
    if (type == QLatin1String("DATETIME"))
        return JetType::DateTime;
    if (type == QLatin1String("BOOLEAN"))
        return JetType::Boolean;
    if (type == QLatin1String("CURRENCY"))
        return JetType::Currency;
    if (type == QLatin1String("SINGLE"))
        return JetType::Single;
    return JetType::Double;
}

std::optional<JetType> copiedType(const char *declared)
{
    const QLatin1String type(declared ? declared : "");
    if (type.startsWith(QLatin1String("TEXT")))
        return JetType::Text;
    if (type == QLatin1String("INTEGER"))
        return JetType::Long;
    if (type == QLatin1String("DOUBLE"))
        return JetType::Double;
    if (type.isEmpty())
        return std::nullopt;
    return declaredJetType(declared);
}

JetType valueType(sqlite3_stmt *stmt, int i, JetType declared)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return declared == JetType::Double ? JetType::BigInt : declared;
    case SQLITE_FLOAT:
        return declared;
    default:
        return JetType::Text;
    }
}

void appendValue(sqlite3_stmt *stmt, int i, JetType type, QString &out)
{
    switch (type) {
    case JetType::DateTime:
        appendDateTime(sqlite3_column_double(stmt, i), out);
        break;
    case JetType::Boolean:
        out += sqlite3_column_double(stmt, i) != 0 ? QLatin1String("True") : QLatin1String("False");
        break;
    case JetType::Currency: {
        const long long scaled = std::llround(sqlite3_column_double(stmt, i) * 10000.0);
        appendScaled(scaled < 0, (unsigned __int128)(scaled < 0 ? -scaled : scaled), 4, out);
        break;
    }
    case JetType::Single:
        appendSingle(float(sqlite3_column_double(stmt, i)), out);
        break;
    case JetType::BigInt:
        appendInteger(sqlite3_column_int64(stmt, i), out);
        break;
    case JetType::Double:
        appendDouble(sqlite3_column_double(stmt, i), out);
        break;
    default:
        out += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    }
}

} // namespace quarrow
