#include "jetdates.h"

#include "jetvalues.h"

#include <sqlite3.h>

#include <cmath>

namespace quarrow::jet {

std::pair<double, int64_t> dayAndTime(double days)
{
    double whole = std::trunc(days);
    int64_t seconds = std::llround(std::fabs(days - whole) * 86400.0);
    if (seconds >= 86400) {
        whole += days < 0 ? -1 : 1;
        seconds = 0;
    }
    return {whole, seconds};
}

double daysOfSeconds(int64_t seconds)
{
    const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const double time = double(seconds - days * 86400) / 86400.0;
    return days >= 0 ? double(days) + time : double(days) - time;
}

double daysOf(const QDateTime &when)
{
    static const QDateTime zero(kDayZero, QTime(0, 0), Qt::UTC);
    if (!when.isValid())
        invalidCall();
    const double days = daysOfSeconds(zero.secsTo(when));
    if (!(days > kFirstDay - 1 && days < kLastDay))
        invalidCall();
    return days;
}

QDateTime dateOf(double days)
{
    const auto [whole, seconds] = dayAndTime(days);
    return QDateTime(kDayZero.addDays(qint64(whole)), QTime(0, 0), Qt::UTC).addSecs(seconds);
}

CivilDate civilOf(double days)
{
    const double whole = dayAndTime(days).first;
    // Days from 1970-01-01; day 0 is 1899-12-30, 25569 days before it.
    const int64_t z = int64_t(whole) - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {int(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

namespace {

double textDate(const QString &text)
{
    const QString t = text.trimmed().toUpper();
    for (const char *f : {"M/d/yyyy h:mm:ss AP", "M/d/yyyy h:mm AP", "M/d/yyyy H:mm:ss", "M/d/yyyy H:mm", "M/d/yyyy",
                          "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid())
            return daysOfSeconds(QDateTime(kDayZero, QTime(0, 0), Qt::UTC).secsTo(QDateTime(d.date(), d.time(), Qt::UTC)));
    }
    // A time alone is a time on day 0.
    for (const char *f : {"h:mm:ss AP", "h:mm AP", "H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(f));
        if (time.isValid())
            return time.msecsSinceStartOfDay() / 86400000.0;
    }
    typeMismatch();
}

} // namespace

double dateArg(sqlite3_value *v)
{
    const double days = isText(v) ? textDate(textOf(v)) : sqlite3_value_double(v);
    // Serials outside the range would take the calendar arithmetic past
    // what its integers hold.
    if (!(days > kFirstDay - 1 && days < kLastDay))
        overflow();
    return days;
}

int firstDayArg(int argc, sqlite3_value **argv, int at)
{
    if (argc <= at || isNull(argv[at]))
        return 1;
    const int64_t first = wholeOf(argv[at], -32768, 32767);
    if (first < 0 || first > 7)
        invalidCall();
    return first == 0 ? 1 : int(first);
}

int64_t weekdayOf(const QDate &date, int first)
{
    const int sunday = date.dayOfWeek() % 7 + 1; // Sunday 1 … Saturday 7
    return (sunday - first + 7) % 7 + 1;
}

} // namespace quarrow::jet
