// Numbers and conversions. A Null argument gives Null (IsNumeric excepted);
// a conversion past its type's range is an Overflow, as in VBA.

#include "access/valuetext.h"
#include "jetimplementations.h"
#include "jetvalues.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>

namespace quarrow::jet {

namespace {

// Calls `f` with the argument as a number, or gives Null for Null.
template <class F>
void ofNumber(sqlite3_context *ctx, sqlite3_value *v, F f)
{
    if (isNull(v))
        return sqlite3_result_null(ctx);
    f(numberOf(v));
}

// CInt and CLng round half to even, then must fit.
int64_t roundedWithin(double d, double low, double high)
{
    const double r = std::nearbyint(d);
    if (!(r >= low && r <= high))
        overflow();
    return int64_t(r);
}

} // namespace

void jetVal(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    static const QRegularExpression lead(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QString t = textOf(argv[0]).remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    const auto m = lead.match(t);
    const double d = m.hasMatch() ? m.captured().toDouble() : 0.0;
    if (!std::isfinite(d)) // "1E999"
        overflow();
    resultNumber(ctx, d);
}

void jetStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) {
        QString text;
        appendDouble(n, text);
        resultText(ctx, n >= 0 ? QLatin1Char(' ') + text : text);
    });
}

void jetCInt(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) { sqlite3_result_int64(ctx, roundedWithin(n, -32768, 32767)); });
}

void jetCLng(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) { sqlite3_result_int64(ctx, roundedWithin(n, -2147483648.0, 2147483647.0)); });
}

void jetCDbl(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) { sqlite3_result_double(ctx, n); });
}

void jetCCur(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) {
        // Currency is a 64-bit count of ten-thousandths.
        if (!(std::fabs(n) <= 922337203685477.0))
            overflow();
        resultNumber(ctx, roundEven(n, 4));
    });
}

void jetCBool(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const QString text = isText(argv[0]) ? textOf(argv[0]).trimmed() : QString();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return sqlite3_result_int(ctx, -1);
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return sqlite3_result_int(ctx, 0);
    sqlite3_result_int(ctx, numberOf(argv[0]) != 0 ? -1 : 0);
}

void jetInt(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) { resultNumber(ctx, std::floor(n)); });
}

void jetFix(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) { resultNumber(ctx, std::trunc(n)); });
}

void jetAbs(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) { resultNumber(ctx, std::fabs(n)); });
}

void jetSgn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) { sqlite3_result_int(ctx, n > 0 ? 1 : n < 0 ? -1 : 0); });
}

void jetSqr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) {
        if (n < 0)
            invalidCall();
        resultNumber(ctx, std::sqrt(n));
    });
}

void jetExp(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) {
        const double e = std::exp(n);
        if (!std::isfinite(e))
            overflow();
        sqlite3_result_double(ctx, e);
    });
}

void jetLog(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofNumber(ctx, argv[0], [ctx](double n) {
        if (n <= 0)
            invalidCall();
        sqlite3_result_double(ctx, std::log(n));
    });
}

void jetRound(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    // VBA takes no negative number of places.
    const int64_t digits = argc > 1 ? wholeOf(argv[1], -32768, 32767) : 0;
    if (digits < 0)
        invalidCall();
    resultNumber(ctx, roundEven(numberOf(argv[0]), int(digits)));
}

void jetIsNumeric(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool ok = !isNull(argv[0]);
    if (ok && isText(argv[0])) {
        const double d = textOf(argv[0]).trimmed().toDouble(&ok);
        ok = ok && std::isfinite(d);
    }
    sqlite3_result_int(ctx, ok ? -1 : 0);
}

} // namespace quarrow::jet
