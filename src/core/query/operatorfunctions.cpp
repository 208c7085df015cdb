// The operators and conditions of translated expressions (&, +, /, \, Mod,
// ^, Like, the truth of a value) and the functions that choose one of their
// arguments (Nz, IIf, Switch, Choose, IsNull).

#include "jetimplementations.h"
#include "jetvalues.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>
#include <cstring>

namespace quarrow::jet {

namespace {

// The Access LIKE pattern as a regular expression, kept with the statement.
QRegularExpression likeRegex(const QString &pattern)
{
    QString rx = QStringLiteral("^");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('*')) {
            rx += QStringLiteral(".*");
        } else if (c == QLatin1Char('?')) {
            rx += QLatin1Char('.');
        } else if (c == QLatin1Char('#')) {
            rx += QStringLiteral("[0-9]");
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = pattern.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                throw VbaError("Invalid pattern string.");
            QString group = pattern.mid(i + 1, end - i - 1);
            i = end;
            if (group.isEmpty())
                continue; // [] matches the empty string
            QString out = QStringLiteral("[");
            qsizetype j = 0;
            if (group[0] == QLatin1Char('!')) {
                out += QLatin1Char('^');
                j = 1;
            }
            for (; j < group.size(); ++j) {
                const QChar g = group[j];
                if (g == QLatin1Char('-') && j > 0 && j + 1 < group.size())
                    out += QLatin1Char('-');
                else
                    out += QRegularExpression::escape(QString(g));
            }
            rx += out + QLatin1Char(']');
        } else {
            rx += QRegularExpression::escape(QString(c));
        }
    }
    rx += QLatin1Char('$');
    QRegularExpression regex(rx, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
                                     QRegularExpression::UseUnicodePropertiesOption);
    // A range written backwards ("[z-a]") is no pattern PCRE takes.
    if (!regex.isValid())
        throw VbaError("Invalid pattern string.");
    return regex;
}

void destroyRegex(void *p)
{
    delete static_cast<QRegularExpression *>(p);
}

// A number as a whole number for \ and Mod, rounded half to even as VBA
// rounds; Overflow past the 64-bit range (no quotient then overflows either).
int64_t roundedWhole(sqlite3_value *v)
{
    const double d = std::nearbyint(numberOf(v));
    if (!(d > -9.2e18 && d < 9.2e18))
        overflow();
    return int64_t(d);
}

bool truthOf(sqlite3_value *v)
{
    return !isNull(v) && numberOf(v) != 0;
}

} // namespace

void jetLike(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    auto *rx = static_cast<QRegularExpression *>(sqlite3_get_auxdata(ctx, 1));
    if (!rx) {
        rx = new QRegularExpression(likeRegex(textOf(argv[1])));
        sqlite3_set_auxdata(ctx, 1, rx, destroyRegex);
        rx = static_cast<QRegularExpression *>(sqlite3_get_auxdata(ctx, 1));
        if (!rx) // SQLite freed it at once: use a fresh one
            return sqlite3_result_int(ctx, likeRegex(textOf(argv[1])).match(textOf(argv[0])).hasMatch() ? 1 : 0);
    }
    sqlite3_result_int(ctx, rx->match(textOf(argv[0])).hasMatch() ? 1 : 0);
}

void jetConcat(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) && isNull(argv[1]))
        return sqlite3_result_null(ctx);
    // Two texts (or a text and a Null), the common case, joined as bytes.
    if ((!isNull(argv[0]) && !isText(argv[0])) || (!isNull(argv[1]) && !isText(argv[1])))
        return resultText(ctx, textOf(argv[0]) + textOf(argv[1]));
    const int n0 = isNull(argv[0]) ? 0 : sqlite3_value_bytes(argv[0]);
    const int n1 = isNull(argv[1]) ? 0 : sqlite3_value_bytes(argv[1]);
    // A UTF-8 byte is at most one UTF-16 unit: the bound on the bytes
    // bounds the text.
    if (qsizetype(n0) + n1 > kLongestText)
        outOfStringSpace();
    char *joined = static_cast<char *>(sqlite3_malloc(n0 + n1 + 1));
    if (!joined)
        return sqlite3_result_error_nomem(ctx);
    if (n0 > 0)
        std::memcpy(joined, sqlite3_value_text(argv[0]), size_t(n0));
    if (n1 > 0)
        std::memcpy(joined + n0, sqlite3_value_text(argv[1]), size_t(n1));
    sqlite3_result_text(ctx, joined, n0 + n1, sqlite3_free);
}

void jetAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    if (isText(argv[0]) && isText(argv[1]))
        return resultText(ctx, textOf(argv[0]) + textOf(argv[1]));
    int64_t sum = 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER &&
        !__builtin_add_overflow(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), &sum))
        return sqlite3_result_int64(ctx, sum);
    sqlite3_result_double(ctx, numberOf(argv[0]) + numberOf(argv[1]));
}

void jetDiv(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const double d = numberOf(argv[1]);
    if (d == 0)
        throw VbaError("Division by zero");
    sqlite3_result_double(ctx, numberOf(argv[0]) / d);
}

void jetIntDiv(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const int64_t d = roundedWhole(argv[1]);
    if (d == 0)
        throw VbaError("Division by zero");
    sqlite3_result_int64(ctx, roundedWhole(argv[0]) / d);
}

void jetMod(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const int64_t d = roundedWhole(argv[1]);
    if (d == 0)
        throw VbaError("Division by zero");
    sqlite3_result_int64(ctx, roundedWhole(argv[0]) % d);
}

void jetPow(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const double base = numberOf(argv[0]);
    const double exponent = numberOf(argv[1]);
    const double power = std::pow(base, exponent);
    // A negative number to a fraction has no real value; past a double's
    // range, VBA overflows.
    if (std::isnan(power))
        invalidCall();
    if (std::isinf(power) && std::isfinite(base) && std::isfinite(exponent))
        overflow();
    resultNumber(ctx, power);
}

void jetTruth(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_int(ctx, truthOf(argv[0]) ? 1 : 0);
}

void jetNz(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (!isNull(argv[0]))
        return sqlite3_result_value(ctx, argv[0]);
    if (argc > 1)
        return sqlite3_result_value(ctx, argv[1]);
    resultText(ctx, QString());
}

void jetIsNull(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_int(ctx, isNull(argv[0]) ? -1 : 0);
}

void jetIIf(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_value(ctx, truthOf(argv[0]) ? argv[1] : argv[2]);
}

void jetSwitch(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i + 1 < argc; i += 2) {
        if (truthOf(argv[i]))
            return sqlite3_result_value(ctx, argv[i + 1]);
    }
    sqlite3_result_null(ctx);
}

void jetChoose(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // An index outside the choices is Null, however far outside.
    const double index = isNull(argv[0]) ? 0 : std::trunc(numberOf(argv[0]));
    if (!(index >= 1 && index < argc))
        return sqlite3_result_null(ctx);
    sqlite3_result_value(ctx, argv[int(index)]);
}

} // namespace quarrow::jet
