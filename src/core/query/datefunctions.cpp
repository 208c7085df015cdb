// The date functions: conversions to dates, their parts, their names, and
// date arithmetic (DateAdd, DatePart, DateDiff). Each gives Null for a Null
// date.

#include "jetdates.h"
#include "jetimplementations.h"
#include "jetvalues.h"

#include <QLocale>

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>

namespace quarrow::jet {

namespace {

// x / y rounded down, for counting boundaries before day 0 too.
int64_t floorDiv(int64_t x, int64_t y)
{
    return x / y - ((x % y != 0) && ((x < 0) != (y < 0)) ? 1 : 0);
}

// DateAdd's date: Invalid procedure call when it would fall outside the
// range. The count is checked before it reaches Qt's int arithmetic.
double dateAdd(const QString &interval, double n, double days)
{
    const QDateTime d = dateOf(days);
    const QString i = interval.toLower();
    const double whole = std::trunc(n);
    // No interval crosses the ten thousand years of the range in more steps
    // than seconds do (about 3.2e11).
    if (!(std::fabs(whole) < 1e12))
        invalidCall();
    const int64_t k = int64_t(whole);
    const auto months = [&](int64_t per) {
        if (std::abs(k) > 120000 / per)
            invalidCall();
        return daysOf(d.addMonths(int(k * per)));
    };
    const auto moved = [&](int64_t secondsPer) {
        if (std::abs(k) > int64_t(4e11) / secondsPer)
            invalidCall();
        return daysOf(d.addSecs(k * secondsPer));
    };
    if (i == QLatin1String("yyyy"))
        return months(12);
    if (i == QLatin1String("q"))
        return months(3);
    if (i == QLatin1String("m"))
        return months(1);
    if (i == QLatin1String("d") || i == QLatin1String("y") || i == QLatin1String("w"))
        return moved(86400);
    if (i == QLatin1String("ww"))
        return moved(7 * 86400);
    if (i == QLatin1String("h"))
        return moved(3600);
    if (i == QLatin1String("n"))
        return moved(60);
    if (i == QLatin1String("s"))
        return moved(1);
    invalidCall();
}

int64_t datePart(const QString &interval, double days, int first)
{
    const QDateTime d = dateOf(days);
    const QString i = interval.toLower();
    if (i == QLatin1String("yyyy"))
        return d.date().year();
    if (i == QLatin1String("q"))
        return (d.date().month() - 1) / 3 + 1;
    if (i == QLatin1String("m"))
        return d.date().month();
    if (i == QLatin1String("y"))
        return d.date().dayOfYear();
    if (i == QLatin1String("d"))
        return d.date().day();
    if (i == QLatin1String("w"))
        return weekdayOf(d.date(), first);
    if (i == QLatin1String("ww")) // week 1 holds January 1
        return (d.date().dayOfYear() - 1 + weekdayOf(QDate(d.date().year(), 1, 1), first) - 1) / 7 + 1;
    if (i == QLatin1String("h"))
        return d.time().hour();
    if (i == QLatin1String("n"))
        return d.time().minute();
    if (i == QLatin1String("s"))
        return d.time().second();
    invalidCall();
}

// Intervals between two dates count the boundaries crossed (DateDiff("h")
// from 10:59 to 11:01 is 1), except "w", whole weeks of days.
int64_t dateDiff(const QString &interval, double a, double b, int first)
{
    const QDateTime x = dateOf(a);
    const QDateTime y = dateOf(b);
    const QString i = interval.toLower();
    if (i == QLatin1String("yyyy"))
        return y.date().year() - x.date().year();
    if (i == QLatin1String("q"))
        return (y.date().year() * 4 + (y.date().month() - 1) / 3) - (x.date().year() * 4 + (x.date().month() - 1) / 3);
    if (i == QLatin1String("m"))
        return (y.date().year() * 12 + y.date().month()) - (x.date().year() * 12 + x.date().month());
    if (i == QLatin1String("d") || i == QLatin1String("y"))
        return x.date().daysTo(y.date());
    if (i == QLatin1String("w"))
        return x.date().daysTo(y.date()) / 7;
    if (i == QLatin1String("ww")) {
        const QDate weekX = x.date().addDays(1 - weekdayOf(x.date(), first));
        const QDate weekY = y.date().addDays(1 - weekdayOf(y.date(), first));
        return weekX.daysTo(weekY) / 7;
    }
    const QDateTime zero(kDayZero, QTime(0, 0), Qt::UTC);
    const int64_t sx = zero.secsTo(x);
    const int64_t sy = zero.secsTo(y);
    if (i == QLatin1String("h"))
        return floorDiv(sy, 3600) - floorDiv(sx, 3600);
    if (i == QLatin1String("n"))
        return floorDiv(sy, 60) - floorDiv(sx, 60);
    if (i == QLatin1String("s"))
        return sy - sx;
    invalidCall();
}

// Gives Null for a Null first argument; otherwise the date's value.
template <class F>
void ofDate(sqlite3_context *ctx, sqlite3_value *v, F part)
{
    if (isNull(v))
        return sqlite3_result_null(ctx);
    part(dateArg(v));
}

// DateSerial's and TimeSerial's parts are Integers.
int64_t integerPart(sqlite3_value *v)
{
    return wholeOf(v, -32768, 32767);
}

} // namespace

void jetCDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofDate(ctx, argv[0], [ctx](double d) { sqlite3_result_double(ctx, d); });
}

void jetYear(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofDate(ctx, argv[0], [ctx](double d) { sqlite3_result_int(ctx, civilOf(d).year); });
}

void jetMonth(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofDate(ctx, argv[0], [ctx](double d) { sqlite3_result_int(ctx, civilOf(d).month); });
}

void jetDay(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofDate(ctx, argv[0], [ctx](double d) { sqlite3_result_int(ctx, civilOf(d).day); });
}

void jetHour(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofDate(ctx, argv[0], [ctx](double d) { sqlite3_result_int(ctx, dateOf(d).time().hour()); });
}

void jetMinute(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofDate(ctx, argv[0], [ctx](double d) { sqlite3_result_int(ctx, dateOf(d).time().minute()); });
}

void jetSecond(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofDate(ctx, argv[0], [ctx](double d) { sqlite3_result_int(ctx, dateOf(d).time().second()); });
}

void jetDateValue(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofDate(ctx, argv[0], [ctx](double d) { sqlite3_result_double(ctx, dayAndTime(d).first); });
}

void jetTimeValue(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ofDate(ctx, argv[0], [ctx](double d) { sqlite3_result_double(ctx, double(dayAndTime(d).second) / 86400.0); });
}

void jetWeekday(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    ofDate(ctx, argv[0], [&](double d) { sqlite3_result_int64(ctx, weekdayOf(dateOf(d).date(), firstDayArg(argc, argv, 1))); });
}

void jetDateSerial(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2]))
        return sqlite3_result_null(ctx);
    int64_t year = integerPart(argv[0]);
    // Two-digit years, as Access reads them by default.
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    const QDate d = QDate(int(year), 1, 1).addMonths(int(integerPart(argv[1]) - 1)).addDays(integerPart(argv[2]) - 1);
    sqlite3_result_double(ctx, daysOf(QDateTime(d, QTime(0, 0), Qt::UTC)));
}

void jetTimeSerial(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2]))
        return sqlite3_result_null(ctx);
    const auto whole = [](sqlite3_value *v) {
        const double d = std::nearbyint(numberOf(v));
        if (!(d >= -32768 && d <= 32767))
            overflow();
        return int64_t(d);
    };
    sqlite3_result_double(ctx, daysOfSeconds(whole(argv[0]) * 3600 + whole(argv[1]) * 60 + whole(argv[2])));
}

void jetDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_double(ctx, double(kDayZero.daysTo(QDate::currentDate())));
}

void jetNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QDateTime now = QDateTime::currentDateTime();
    sqlite3_result_double(ctx, daysOf(QDateTime(now.date(), now.time(), Qt::UTC)));
}

void jetTime(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_double(ctx, QTime::currentTime().msecsSinceStartOfDay() / 86400000.0);
}

void jetDatePart(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[1]))
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, datePart(textOf(argv[0]), dateArg(argv[1]), firstDayArg(argc, argv, 2)));
}

void jetDateAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[1]) || isNull(argv[2]))
        return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, dateAdd(textOf(argv[0]), numberOf(argv[1]), dateArg(argv[2])));
}

void jetDateDiff(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[1]) || isNull(argv[2]))
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, dateDiff(textOf(argv[0]), dateArg(argv[1]), dateArg(argv[2]), firstDayArg(argc, argv, 3)));
}

void jetMonthName(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const int64_t month = wholeOf(argv[0], -32768, 32767);
    if (month < 1 || month > 12)
        invalidCall();
    const bool abbreviated = argc > 1 && !isNull(argv[1]) && numberOf(argv[1]) != 0;
    resultText(ctx, QLocale::c().monthName(int(month), abbreviated ? QLocale::ShortFormat : QLocale::LongFormat));
}

void jetWeekdayName(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const int64_t day = wholeOf(argv[0], -32768, 32767);
    const bool abbreviated = argc > 1 && !isNull(argv[1]) && numberOf(argv[1]) != 0;
    // Day 1 is the first day of the week: Sunday unless a third argument names another (1 = Sunday).
    const int64_t first = argc > 2 && !isNull(argv[2]) && numberOf(argv[2]) != 0 ? wholeOf(argv[2], -32768, 32767) : 1;
    if (day < 1 || day > 7 || first < 1 || first > 7)
        invalidCall();
    const int sundayBased = int(day - 1 + first - 1) % 7; // 0 = Sunday
    resultText(ctx, QLocale::c().dayName(sundayBased == 0 ? 7 : sundayBased,
                                         abbreviated ? QLocale::ShortFormat : QLocale::LongFormat));
}

void jetIsDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool date = isText(argv[0]);
    if (date) {
        try {
            dateArg(argv[0]);
        } catch (const std::exception &) {
            date = false;
        }
    }
    sqlite3_result_int(ctx, date ? -1 : 0);
}

} // namespace quarrow::jet
