#include "jetvalues.h"

#include "access/valuetext.h"

#include <sqlite3.h>

#include <cmath>

namespace quarrow::jet {

void invalidCall()
{
    throw VbaError("Invalid procedure call or argument.");
}

void overflow()
{
    throw VbaError("Overflow.");
}

void typeMismatch()
{
    throw VbaError("Data type mismatch in criteria expression.");
}

void invalidNull()
{
    throw VbaError("Invalid use of Null.");
}

void outOfStringSpace()
{
    throw VbaError("Out of string space.");
}

bool isNull(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

bool isText(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_TEXT;
}

QString textOf(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
        QString out;
        appendInteger(sqlite3_value_int64(v), out);
        return out;
    }
    case SQLITE_FLOAT: {
        QString out;
        appendDouble(sqlite3_value_double(v), out);
        return out;
    }
    case SQLITE_NULL:
        return {};
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

double numberOf(sqlite3_value *v)
{
    if (isText(v)) {
        bool ok = false;
        const double d = textOf(v).trimmed().toDouble(&ok);
        // Qt reads "inf" and "nan"; Access reads neither as a number.
        if (!ok || !std::isfinite(d))
            typeMismatch();
        return d;
    }
    // SQLite's arithmetic runs past a double's range to an infinity where
    // VBA's overflows.
    const double d = sqlite3_value_double(v);
    if (!std::isfinite(d))
        overflow();
    return d;
}

int64_t wholeOf(sqlite3_value *v, int64_t low, int64_t high)
{
    if (isNull(v))
        invalidNull();
    // Compared as doubles first: converting one outside int64_t's range is
    // undefined. The bounds used here are far inside that range.
    const double d = std::trunc(numberOf(v));
    if (!(d >= double(low) && d <= double(high)))
        overflow();
    return int64_t(d);
}

double roundEven(double value, int digits)
{
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    if (!std::isfinite(scaled) || scale == 0)
        return value;
    return std::nearbyint(scaled) / scale;
}

void resultText(sqlite3_context *ctx, const QString &text)
{
    if (text.size() > kLongestText)
        outOfStringSpace();
    const QByteArray bytes = text.toUtf8();
    sqlite3_result_text(ctx, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void resultNumber(sqlite3_context *ctx, double d)
{
    if (d == std::floor(d) && std::fabs(d) < 9e15)
        sqlite3_result_int64(ctx, int64_t(d));
    else
        sqlite3_result_double(ctx, d);
}

} // namespace quarrow::jet
