#pragma once

#include <QDateTime>

#include <cstdint>
#include <utility>

struct sqlite3_value;

namespace quarrow::jet {

// Date serials as Access keeps them: days since 12/30/1899 (day 0), the
// fraction being the time of day, also before day 0 (-1.25 is 12/29/1899
// 6:00 AM). Access's dates run from 1/1/100 to 12/31/9999.

inline const QDate kDayZero(1899, 12, 30);
constexpr double kFirstDay = -657434.0; // 1/1/100
constexpr double kLastDay = 2958466.0;  // 1/1/10000, the first day past the range

// A date serial split as Access splits it: whole days (toward zero, since a
// negative date's fraction is still a time added to its day) and the time
// of day in whole seconds.
std::pair<double, int64_t> dayAndTime(double days);

// Days for a number of seconds from day 0, a negative time counting back
// from day 0 as dates before it do.
double daysOfSeconds(int64_t seconds);

// The serial of a date and time taken as UTC (no time zone shifts it);
// Invalid procedure call for a time outside Access's range.
double daysOf(const QDateTime &when);
// A serial within Access's range as a date and time in UTC.
QDateTime dateOf(double days);

// Year, month and day of a serial within Access's range, by the civil
// calendar's arithmetic (no QDateTime per value); the time part rounds to
// the second as dateOf() does.
struct CivilDate
{
    int year, month, day;
};
CivilDate civilOf(double days);

// A value as a date serial: a number as it is, text in the U.S. forms
// Access reads ("3/15/2023 6:30 PM", "2023-03-15", "18:30"). Data type
// mismatch for text that is no date, Overflow outside Access's range.
double dateArg(sqlite3_value *v);

// The first day of the week as argument `at` names it (1 = Sunday …
// 7 = Saturday; 0, the system's, is Sunday); Sunday when absent or Null.
int firstDayArg(int argc, sqlite3_value **argv, int at);

// The day of the week of a date, 1 for `first` (Sunday = 1 by default).
int64_t weekdayOf(const QDate &date, int first = 1);

} // namespace quarrow::jet
