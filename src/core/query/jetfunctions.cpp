#include "jetfunctions.h"
#include "jetcollation.h"

#include "access/valuetext.h"

#include <QDateTime>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

namespace quarrow {

namespace {

const QDate kDayZero(1899, 12, 30);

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

bool isNull(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

bool isText(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_TEXT;
}

double numberOf(sqlite3_value *v)
{
    if (isText(v)) {
        bool ok = false;
        const double d = textOf(v).trimmed().toDouble(&ok);
        if (!ok)
            throw std::runtime_error("Data type mismatch in criteria expression.");
        return d;
    }
    return sqlite3_value_double(v);
}

void resultText(sqlite3_context *ctx, const QString &text)
{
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

// A date serial split as Access splits it: whole days (toward zero, since a
// negative date's fraction is still a time added to its day) and the time
// of day in whole seconds.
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

// Days for a number of seconds from day 0, a negative time counting back
// from day 0 as dates before it do.
double daysOfSeconds(int64_t seconds)
{
    const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const double time = double(seconds - days * 86400) / 86400.0;
    return days >= 0 ? double(days) + time : double(days) - time;
}

QDateTime dateOf(double days)
{
    const auto [whole, seconds] = dayAndTime(days);
    return QDateTime(kDayZero.addDays(qint64(whole)), QTime(0, 0), Qt::UTC).addSecs(seconds);
}

// Year, month and day of a date serial, by the civil calendar's arithmetic
// (no QDateTime per value); the time part rounds to the second as dateOf() does.
struct CivilDate
{
    int year, month, day;
};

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

double daysOf(const QDateTime &when)
{
    const QDateTime zero(kDayZero, QTime(0, 0), Qt::UTC);
    return daysOfSeconds(zero.secsTo(when));
}

double dateArg(sqlite3_value *v)
{
    if (isText(v)) {
        const QString t = textOf(v).trimmed().toUpper();
        for (const char *f : {"M/d/yyyy h:mm:ss AP", "M/d/yyyy h:mm AP", "M/d/yyyy H:mm:ss", "M/d/yyyy H:mm", "M/d/yyyy",
                              "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss"}) {
            const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
            if (d.isValid())
                return daysOf(QDateTime(d.date(), d.time(), Qt::UTC));
        }
        // A time alone is a time on day 0.
        for (const char *f : {"h:mm:ss AP", "h:mm AP", "H:mm:ss", "H:mm"}) {
            const QTime time = QTime::fromString(t, QLatin1String(f));
            if (time.isValid())
                return time.msecsSinceStartOfDay() / 86400000.0;
        }
        throw std::runtime_error("Data type mismatch in criteria expression.");
    }
    return sqlite3_value_double(v);
}


// Banker's rounding to `digits` places, as VBA rounds.
double roundEven(double value, int digits)
{
    const double scale = std::pow(10.0, digits);
    return std::nearbyint(value * scale) / scale;
}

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
                throw std::runtime_error("Invalid pattern string.");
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
    return QRegularExpression(rx, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
                                      QRegularExpression::UseUnicodePropertiesOption);
}

void destroyRegex(void *p)
{
    delete static_cast<QRegularExpression *>(p);
}

// Each function keeps its callable as SQLite's user data; a VBA error it
// throws becomes the statement's error.
template <class F>
void call(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    try {
        (*static_cast<F *>(sqlite3_user_data(ctx)))(ctx, argc, argv);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

template <class F>
void destroy(void *p)
{
    delete static_cast<F *>(p);
}

template <class F>
void add(sqlite3 *db, const char *name, F fn)
{
    // Deterministic functions let SQLite compute a constant argument once;
    // only the clock's functions are not.
    static const char *const clock[] = {"jet_date", "jet_now", "jet_time", "jet_timer", "jet_rnd"};
    const bool deterministic = std::none_of(std::begin(clock), std::end(clock),
                                            [name](const char *c) { return std::strcmp(c, name) == 0; });
    sqlite3_create_function_v2(db, name, -1, SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0), new F(std::move(fn)),
                               call<F>, nullptr, nullptr, destroy<F>);
}

// A function of one value that gives Null for Null.
template <class F>
void addUnary(sqlite3 *db, const char *name, F fn)
{
    add(db, name, [fn](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]))
            sqlite3_result_null(ctx);
        else
            fn(ctx, argv[0]);
    });
}

// Var, VarP, StDev and StDevP: the mean and the sum of squared deviations,
// updated per value (Welford), Null ignored.
struct Spread
{
    int64_t count;
    double mean;
    double squares;
};

void spreadStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return;
    auto *s = static_cast<Spread *>(sqlite3_aggregate_context(ctx, sizeof(Spread)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    try {
        const double x = numberOf(argv[0]);
        ++s->count;
        const double delta = x - s->mean;
        s->mean += delta / double(s->count);
        s->squares += delta * (x - s->mean);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// Which spread an aggregate gives: sample or population, variance or
// standard deviation.
enum SpreadKind : int { kVar = 0, kVarP = 1, kStDev = 2, kStDevP = 3 };

void spreadFinal(sqlite3_context *ctx)
{
    const auto kind = SpreadKind(reinterpret_cast<intptr_t>(sqlite3_user_data(ctx)));
    const auto *s = static_cast<Spread *>(sqlite3_aggregate_context(ctx, 0));
    const bool population = kind == kVarP || kind == kStDevP;
    // A sample needs two values, a population one.
    if (!s || s->count < (population ? 1 : 2))
        return sqlite3_result_null(ctx);
    const double variance = s->squares / double(population ? s->count : s->count - 1);
    sqlite3_result_double(ctx, kind == kStDev || kind == kStDevP ? std::sqrt(variance) : variance);
}

// First and Last: the value of the group's first or last row as the rows
// are read, Null included.
struct Picked
{
    bool seen;
    sqlite3_value *value;
};

void pickStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const bool last = sqlite3_user_data(ctx) != nullptr;
    auto *p = static_cast<Picked *>(sqlite3_aggregate_context(ctx, sizeof(Picked)));
    if (!p)
        return sqlite3_result_error_nomem(ctx);
    if (p->seen && !last)
        return;
    sqlite3_value_free(p->value);
    p->value = sqlite3_value_dup(argv[0]);
    p->seen = true;
}

void pickFinal(sqlite3_context *ctx)
{
    auto *p = static_cast<Picked *>(sqlite3_aggregate_context(ctx, 0));
    if (!p || !p->value)
        return sqlite3_result_null(ctx);
    sqlite3_result_value(ctx, p->value);
    sqlite3_value_free(p->value);
    p->value = nullptr;
}

void addAggregates(sqlite3 *db)
{
    const std::pair<const char *, SpreadKind> spreads[] = {
        {"jet_var", kVar}, {"jet_varp", kVarP}, {"jet_stdev", kStDev}, {"jet_stdevp", kStDevP}};
    for (const auto &[name, kind] : spreads)
        sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8, reinterpret_cast<void *>(intptr_t(kind)), nullptr,
                                   spreadStep, spreadFinal, nullptr);
    static char lastTag;
    sqlite3_create_function_v2(db, "jet_first", 1, SQLITE_UTF8, nullptr, nullptr, pickStep, pickFinal, nullptr);
    sqlite3_create_function_v2(db, "jet_last", 1, SQLITE_UTF8, &lastTag, nullptr, pickStep, pickFinal, nullptr);
}

int jetCollate(void *, int n1, const void *p1, int n2, const void *p2)
{
    // ASCII text, the common case, without decoding.
    const auto *a1 = static_cast<const unsigned char *>(p1);
    const auto *a2 = static_cast<const unsigned char *>(p2);
    const int n = std::min(n1, n2);
    int i = 0;
    for (; i < n; ++i) {
        const unsigned char c1 = a1[i], c2 = a2[i];
        if ((c1 | c2) & 0x80)
            break;
        const int l1 = c1 >= 'A' && c1 <= 'Z' ? c1 + 32 : c1;
        const int l2 = c2 >= 'A' && c2 <= 'Z' ? c2 + 32 : c2;
        if (l1 != l2)
            return l1 < l2 ? -1 : 1;
    }
    if (i == n)
        return n1 == n2 ? 0 : n1 < n2 ? -1 : 1;
    const QString a = QString::fromUtf8(static_cast<const char *>(p1), n1);
    const QString b = QString::fromUtf8(static_cast<const char *>(p2), n2);
    return QString::compare(a, b, Qt::CaseInsensitive);
}

QString formatDate(const QDateTime &d, const QString &format)
{
    static const QRegularExpression tokens(
        QStringLiteral("\"[^\"]*\"|\\\\.|yyyy|yy|mmmm|mmm|mm|m|dddd|ddd|dd|d|hh|h|nn|n|ss|s|q|AM/PM|A/P|."),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression twelveHours(QStringLiteral("AM/PM|A/P"), QRegularExpression::CaseInsensitiveOption);
    const bool twelve = twelveHours.match(format).hasMatch();
    const int hour = twelve ? (d.time().hour() + 11) % 12 + 1 : d.time().hour();
    const bool pm = d.time().hour() >= 12;
    QString out;
    auto it = tokens.globalMatch(format);
    bool afterHour = false;
    while (it.hasNext()) {
        const QString t = it.next().captured();
        const QString l = t.toLower();
        if (t.startsWith(QLatin1Char('"'))) {
            out += t.mid(1, t.size() - 2);
            continue;
        }
        if (t.startsWith(QLatin1Char('\\'))) {
            out += t.mid(1);
            continue;
        }
        if (l == QLatin1String("am/pm") || l == QLatin1String("a/p")) {
            // The case of the format's letters is the case of the output's.
            const QString mark = l == QLatin1String("a/p") ? (pm ? t.mid(2, 1) : t.left(1)) : (pm ? t.mid(3, 2) : t.left(2));
            out += mark;
            continue;
        }
        if (l == QLatin1String("yyyy"))
            out += QString::number(d.date().year());
        else if (l == QLatin1String("yy"))
            out += QStringLiteral("%1").arg(d.date().year() % 100, 2, 10, QLatin1Char('0'));
        else if (l == QLatin1String("mmmm"))
            out += QLocale::c().monthName(d.date().month());
        else if (l == QLatin1String("mmm"))
            out += QLocale::c().monthName(d.date().month(), QLocale::ShortFormat);
        else if (l == QLatin1String("mm") || l == QLatin1String("m"))
            out += afterHour ? QStringLiteral("%1").arg(d.time().minute(), l.size(), 10, QLatin1Char('0'))
                             : QStringLiteral("%1").arg(d.date().month(), l.size(), 10, QLatin1Char('0'));
        else if (l == QLatin1String("dddd"))
            out += QLocale::c().dayName(d.date().dayOfWeek());
        else if (l == QLatin1String("ddd"))
            out += QLocale::c().dayName(d.date().dayOfWeek(), QLocale::ShortFormat);
        else if (l == QLatin1String("dd") || l == QLatin1String("d"))
            out += QStringLiteral("%1").arg(d.date().day(), l.size(), 10, QLatin1Char('0'));
        else if (l == QLatin1String("hh") || l == QLatin1String("h"))
            out += QStringLiteral("%1").arg(hour, l.size(), 10, QLatin1Char('0'));
        else if (l == QLatin1String("nn") || l == QLatin1String("n"))
            out += QStringLiteral("%1").arg(d.time().minute(), l.size(), 10, QLatin1Char('0'));
        else if (l == QLatin1String("ss") || l == QLatin1String("s"))
            out += QStringLiteral("%1").arg(d.time().second(), l.size(), 10, QLatin1Char('0'));
        else if (l == QLatin1String("q"))
            out += QString::number((d.date().month() - 1) / 3 + 1);
        else
            out += t;
        if (l[0].isLetter()) // "h:mm": a separator keeps m a minute
            afterHour = l.startsWith(QLatin1Char('h'));
    }
    return out;
}

QString formatValue(sqlite3_value *v, const QString &format)
{
    const QString f = format.toLower();
    if (f.isEmpty())
        return textOf(v);
    if (f == QLatin1String("short date"))
        return formatDate(dateOf(dateArg(v)), QStringLiteral("m/d/yyyy"));
    if (f == QLatin1String("long date"))
        return formatDate(dateOf(dateArg(v)), QStringLiteral("dddd, mmmm d, yyyy"));
    if (f == QLatin1String("medium date"))
        return formatDate(dateOf(dateArg(v)), QStringLiteral("dd-mmm-yy"));
    if (f == QLatin1String("long time"))
        return formatDate(dateOf(dateArg(v)), QStringLiteral("h:nn:ss AM/PM"));
    if (f == QLatin1String("medium time"))
        return formatDate(dateOf(dateArg(v)), QStringLiteral("hh:nn AM/PM"));
    if (f == QLatin1String("short time"))
        return formatDate(dateOf(dateArg(v)), QStringLiteral("hh:nn"));
    if (f == QLatin1String("general date")) {
        QString out;
        appendDateTime(dateArg(v), out);
        return out;
    }
    if (f == QLatin1String("fixed"))
        return QString::number(numberOf(v), 'f', 2);
    if (f == QLatin1String("percent"))
        return QString::number(numberOf(v) * 100, 'f', 2) + QLatin1Char('%');
    static const QRegularExpression number(QStringLiteral("^0(\\.0+)?$"));
    if (const auto m = number.match(f); m.hasMatch())
        return QString::number(roundEven(numberOf(v), int(m.capturedLength(1)) - (m.capturedLength(1) ? 1 : 0)), 'f',
                               int(std::max<qsizetype>(0, m.capturedLength(1) - 1)));
    static const QRegularExpression dateOnly(QStringLiteral("^([ymdhnsq]+|am/pm|a/p|\"[^\"]*\"|\\\\.|[/:\\- ,.])+$"));
    if (dateOnly.match(f).hasMatch())
        return formatDate(dateOf(dateArg(v)), format);
    throw std::runtime_error(QStringLiteral("The format \"%1\" is not supported yet.").arg(format).toStdString());
}

// The first day of the week as VBA's argument names it (1 = Sunday …
// 7 = Saturday; 0, the system's, is Sunday); absent is Sunday.
int firstDayArg(int argc, sqlite3_value **argv, int at)
{
    if (argc <= at || isNull(argv[at]))
        return 1;
    const int first = int(numberOf(argv[at]));
    if (first < 0 || first > 7)
        throw std::runtime_error("Invalid procedure call or argument.");
    return first == 0 ? 1 : first;
}

// The day of the week of a date, 1 for `first` (Sunday = 1 by default).
int64_t weekdayOf(const QDate &date, int first = 1)
{
    const int sunday = date.dayOfWeek() % 7 + 1; // Sunday 1 … Saturday 7
    return (sunday - first + 7) % 7 + 1;
}

int64_t weekday(double days, int first = 1)
{
    return weekdayOf(dateOf(days).date(), first);
}

// x / y rounded down, for counting boundaries before day 0 too.
int64_t floorDiv(int64_t x, int64_t y)
{
    return x / y - ((x % y != 0) && ((x < 0) != (y < 0)) ? 1 : 0);
}

double dateAdd(const QString &interval, double n, double days)
{
    const QDateTime d = dateOf(days);
    const QString i = interval.toLower();
    const int k = int(std::trunc(n));
    if (i == QLatin1String("yyyy"))
        return daysOf(d.addYears(k));
    if (i == QLatin1String("q"))
        return daysOf(d.addMonths(3 * k));
    if (i == QLatin1String("m"))
        return daysOf(d.addMonths(k));
    if (i == QLatin1String("d") || i == QLatin1String("y") || i == QLatin1String("w"))
        return daysOf(d.addDays(k));
    if (i == QLatin1String("ww"))
        return daysOf(d.addDays(7 * k));
    if (i == QLatin1String("h"))
        return daysOf(d.addSecs(3600LL * k));
    if (i == QLatin1String("n"))
        return daysOf(d.addSecs(60LL * k));
    if (i == QLatin1String("s"))
        return daysOf(d.addSecs(k));
    throw std::runtime_error("Invalid procedure call or argument.");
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
    throw std::runtime_error("Invalid procedure call or argument.");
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
    throw std::runtime_error("Invalid procedure call or argument.");
}

} // namespace

void registerJetFunctions(sqlite3 *db)
{
    registerJetCollation(db);
    addAggregates(db);

    add(db, "jet_like", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]) || isNull(argv[1]))
            return sqlite3_result_null(ctx);
        auto *rx = static_cast<QRegularExpression *>(sqlite3_get_auxdata(ctx, 1));
        if (!rx) {
            rx = new QRegularExpression(likeRegex(textOf(argv[1])));
            sqlite3_set_auxdata(ctx, 1, rx, destroyRegex);
            rx = static_cast<QRegularExpression *>(sqlite3_get_auxdata(ctx, 1));
            if (!rx) // SQLite freed it at once: use a fresh one
                return sqlite3_result_int(ctx, likeRegex(textOf(argv[1])).match(textOf(argv[0])).hasMatch());
        }
        sqlite3_result_int(ctx, rx->match(textOf(argv[0])).hasMatch() ? 1 : 0);
    });
    add(db, "jet_concat", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]) && isNull(argv[1]))
            return sqlite3_result_null(ctx);
        // Two texts (or a text and a Null), the common case, joined as bytes.
        if ((!isNull(argv[0]) && !isText(argv[0])) || (!isNull(argv[1]) && !isText(argv[1])))
            return resultText(ctx, textOf(argv[0]) + textOf(argv[1]));
        const int n0 = isNull(argv[0]) ? 0 : sqlite3_value_bytes(argv[0]);
        const int n1 = isNull(argv[1]) ? 0 : sqlite3_value_bytes(argv[1]);
        char *joined = static_cast<char *>(sqlite3_malloc(n0 + n1 + 1));
        if (!joined)
            return sqlite3_result_error_nomem(ctx);
        if (n0 > 0)
            std::memcpy(joined, sqlite3_value_text(argv[0]), size_t(n0));
        if (n1 > 0)
            std::memcpy(joined + n0, sqlite3_value_text(argv[1]), size_t(n1));
        sqlite3_result_text(ctx, joined, n0 + n1, sqlite3_free);
    });
    add(db, "jet_add", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]) || isNull(argv[1]))
            return sqlite3_result_null(ctx);
        if (isText(argv[0]) && isText(argv[1]))
            return resultText(ctx, textOf(argv[0]) + textOf(argv[1]));
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER)
            return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) + sqlite3_value_int64(argv[1]));
        sqlite3_result_double(ctx, numberOf(argv[0]) + numberOf(argv[1]));
    });
    add(db, "jet_div", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]) || isNull(argv[1]))
            return sqlite3_result_null(ctx);
        const double d = numberOf(argv[1]);
        if (d == 0)
            throw std::runtime_error("Division by zero");
        sqlite3_result_double(ctx, numberOf(argv[0]) / d);
    });
    add(db, "jet_intdiv", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]) || isNull(argv[1]))
            return sqlite3_result_null(ctx);
        const int64_t d = std::llrint(numberOf(argv[1]));
        if (d == 0)
            throw std::runtime_error("Division by zero");
        sqlite3_result_int64(ctx, std::llrint(numberOf(argv[0])) / d);
    });
    add(db, "jet_mod", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]) || isNull(argv[1]))
            return sqlite3_result_null(ctx);
        const int64_t d = std::llrint(numberOf(argv[1]));
        if (d == 0)
            throw std::runtime_error("Division by zero");
        sqlite3_result_int64(ctx, std::llrint(numberOf(argv[0])) % d);
    });
    add(db, "jet_pow", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]) || isNull(argv[1]))
            return sqlite3_result_null(ctx);
        resultNumber(ctx, std::pow(numberOf(argv[0]), numberOf(argv[1])));
    });
    add(db, "jet_truth", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        sqlite3_result_int(ctx, !isNull(argv[0]) && numberOf(argv[0]) != 0);
    });
    add(db, "jet_nz", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        if (!isNull(argv[0]))
            return sqlite3_result_value(ctx, argv[0]);
        if (argc > 1)
            return sqlite3_result_value(ctx, argv[1]);
        resultText(ctx, QString());
    });
    add(db, "jet_isnull", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        sqlite3_result_int(ctx, isNull(argv[0]) ? -1 : 0);
    });
    add(db, "jet_switch", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        for (int i = 0; i + 1 < argc; i += 2) {
            if (!isNull(argv[i]) && numberOf(argv[i]) != 0)
                return sqlite3_result_value(ctx, argv[i + 1]);
        }
        sqlite3_result_null(ctx);
    });
    add(db, "jet_choose", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        const int64_t i = isNull(argv[0]) ? 0 : int64_t(std::trunc(numberOf(argv[0])));
        if (i < 1 || i >= argc)
            return sqlite3_result_null(ctx);
        sqlite3_result_value(ctx, argv[i]);
    });
    add(db, "jet_iif", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        sqlite3_result_value(ctx, !isNull(argv[0]) && numberOf(argv[0]) != 0 ? argv[1] : argv[2]);
    });
    add(db, "jet_left", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]))
            return sqlite3_result_null(ctx);
        resultText(ctx, textOf(argv[0]).left(qsizetype(numberOf(argv[1]))));
    });
    add(db, "jet_right", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]))
            return sqlite3_result_null(ctx);
        resultText(ctx, textOf(argv[0]).right(qsizetype(numberOf(argv[1]))));
    });
    add(db, "jet_mid", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        if (isNull(argv[0]))
            return sqlite3_result_null(ctx);
        const qsizetype start = qsizetype(numberOf(argv[1]));
        if (start < 1)
            throw std::runtime_error("Invalid procedure call or argument.");
        resultText(ctx, textOf(argv[0]).mid(start - 1, argc > 2 ? qsizetype(numberOf(argv[2])) : -1));
    });
    addUnary(db, "jet_len", [](sqlite3_context *ctx, sqlite3_value *v) { sqlite3_result_int64(ctx, textOf(v).size()); });
    add(db, "jet_instr", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        qsizetype start = 1;
        int i = 0;
        if (argc >= 3 && !isText(argv[0])) {
            start = qsizetype(numberOf(argv[0]));
            i = 1;
        }
        if (isNull(argv[i]) || isNull(argv[i + 1]))
            return sqlite3_result_null(ctx);
        const bool binary = argc > i + 2 && numberOf(argv[i + 2]) == 0;
        const qsizetype at = textOf(argv[i]).indexOf(textOf(argv[i + 1]), start - 1,
                                                    binary ? Qt::CaseSensitive : Qt::CaseInsensitive);
        sqlite3_result_int64(ctx, at + 1);
    });
    addUnary(db, "jet_trim", [](sqlite3_context *ctx, sqlite3_value *v) {
        QString t = textOf(v);
        while (t.startsWith(QLatin1Char(' ')))
            t.remove(0, 1);
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        resultText(ctx, t);
    });
    addUnary(db, "jet_ltrim", [](sqlite3_context *ctx, sqlite3_value *v) {
        QString t = textOf(v);
        while (t.startsWith(QLatin1Char(' ')))
            t.remove(0, 1);
        resultText(ctx, t);
    });
    addUnary(db, "jet_rtrim", [](sqlite3_context *ctx, sqlite3_value *v) {
        QString t = textOf(v);
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        resultText(ctx, t);
    });
    addUnary(db, "jet_ucase", [](sqlite3_context *ctx, sqlite3_value *v) { resultText(ctx, textOf(v).toUpper()); });
    addUnary(db, "jet_lcase", [](sqlite3_context *ctx, sqlite3_value *v) { resultText(ctx, textOf(v).toLower()); });
    add(db, "jet_replace", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]))
            return sqlite3_result_null(ctx);
        resultText(ctx, textOf(argv[0]).replace(textOf(argv[1]), textOf(argv[2]), Qt::CaseInsensitive));
    });
    addUnary(db, "jet_val", [](sqlite3_context *ctx, sqlite3_value *v) {
        static const QRegularExpression lead(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
        const QString t = textOf(v).remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
        const auto m = lead.match(t);
        resultNumber(ctx, m.hasMatch() ? m.captured().toDouble() : 0.0);
    });
    addUnary(db, "jet_cstr", [](sqlite3_context *ctx, sqlite3_value *v) { resultText(ctx, textOf(v)); });
    for (const char *name : {"jet_cint", "jet_clng"})
        addUnary(db, name, [](sqlite3_context *ctx, sqlite3_value *v) {
            sqlite3_result_int64(ctx, int64_t(std::nearbyint(numberOf(v))));
        });
    for (const char *name : {"jet_cdbl", "jet_csng"})
        addUnary(db, name, [](sqlite3_context *ctx, sqlite3_value *v) { sqlite3_result_double(ctx, numberOf(v)); });
    addUnary(db, "jet_ccur", [](sqlite3_context *ctx, sqlite3_value *v) { resultNumber(ctx, roundEven(numberOf(v), 4)); });
    for (const char *name : {"jet_cdate", "jet_cvdate"})
        addUnary(db, name, [](sqlite3_context *ctx, sqlite3_value *v) { sqlite3_result_double(ctx, dateArg(v)); });
    addUnary(db, "jet_int", [](sqlite3_context *ctx, sqlite3_value *v) { resultNumber(ctx, std::floor(numberOf(v))); });
    addUnary(db, "jet_fix", [](sqlite3_context *ctx, sqlite3_value *v) { resultNumber(ctx, std::trunc(numberOf(v))); });
    addUnary(db, "jet_abs", [](sqlite3_context *ctx, sqlite3_value *v) { resultNumber(ctx, std::fabs(numberOf(v))); });
    addUnary(db, "jet_sgn", [](sqlite3_context *ctx, sqlite3_value *v) {
        const double d = numberOf(v);
        sqlite3_result_int(ctx, d > 0 ? 1 : d < 0 ? -1 : 0);
    });
    addUnary(db, "jet_sqr", [](sqlite3_context *ctx, sqlite3_value *v) { resultNumber(ctx, std::sqrt(numberOf(v))); });
    add(db, "jet_round", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        if (isNull(argv[0]))
            return sqlite3_result_null(ctx);
        resultNumber(ctx, roundEven(numberOf(argv[0]), argc > 1 ? int(numberOf(argv[1])) : 0));
    });
    addUnary(db, "jet_year", [](sqlite3_context *ctx, sqlite3_value *v) { sqlite3_result_int(ctx, civilOf(dateArg(v)).year); });
    addUnary(db, "jet_month", [](sqlite3_context *ctx, sqlite3_value *v) { sqlite3_result_int(ctx, civilOf(dateArg(v)).month); });
    addUnary(db, "jet_day", [](sqlite3_context *ctx, sqlite3_value *v) { sqlite3_result_int(ctx, civilOf(dateArg(v)).day); });
    addUnary(db, "jet_hour", [](sqlite3_context *ctx, sqlite3_value *v) { sqlite3_result_int(ctx, dateOf(dateArg(v)).time().hour()); });
    addUnary(db, "jet_minute", [](sqlite3_context *ctx, sqlite3_value *v) { sqlite3_result_int(ctx, dateOf(dateArg(v)).time().minute()); });
    addUnary(db, "jet_second", [](sqlite3_context *ctx, sqlite3_value *v) { sqlite3_result_int(ctx, dateOf(dateArg(v)).time().second()); });
    add(db, "jet_weekday", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        if (isNull(argv[0]))
            return sqlite3_result_null(ctx);
        sqlite3_result_int64(ctx, weekday(dateArg(argv[0]), firstDayArg(argc, argv, 1)));
    });
    add(db, "jet_dateserial", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2]))
            return sqlite3_result_null(ctx);
        const QDate first(int(numberOf(argv[0])), 1, 1);
        const QDate d = first.addMonths(int(numberOf(argv[1])) - 1).addDays(qint64(numberOf(argv[2])) - 1);
        sqlite3_result_double(ctx, double(kDayZero.daysTo(d)));
    });
    add(db, "jet_date", [](sqlite3_context *ctx, int, sqlite3_value **) {
        sqlite3_result_double(ctx, double(kDayZero.daysTo(QDate::currentDate())));
    });
    add(db, "jet_now", [](sqlite3_context *ctx, int, sqlite3_value **) {
        const QDateTime now = QDateTime::currentDateTime();
        sqlite3_result_double(ctx, daysOf(QDateTime(now.date(), now.time(), Qt::UTC)));
    });
    add(db, "jet_time", [](sqlite3_context *ctx, int, sqlite3_value **) {
        sqlite3_result_double(ctx, QTime::currentTime().msecsSinceStartOfDay() / 86400000.0);
    });
    addUnary(db, "jet_datevalue", [](sqlite3_context *ctx, sqlite3_value *v) {
        sqlite3_result_double(ctx, dayAndTime(dateArg(v)).first);
    });
    addUnary(db, "jet_timevalue", [](sqlite3_context *ctx, sqlite3_value *v) {
        sqlite3_result_double(ctx, double(dayAndTime(dateArg(v)).second) / 86400.0);
    });
    add(db, "jet_timeserial", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2]))
            return sqlite3_result_null(ctx);
        const auto whole = [](sqlite3_value *v) { return int64_t(std::nearbyint(numberOf(v))); };
        sqlite3_result_double(ctx, daysOfSeconds(whole(argv[0]) * 3600 + whole(argv[1]) * 60 + whole(argv[2])));
    });
    addUnary(db, "jet_cbool", [](sqlite3_context *ctx, sqlite3_value *v) {
        const QString text = isText(v) ? textOf(v).trimmed() : QString();
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return sqlite3_result_int(ctx, -1);
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return sqlite3_result_int(ctx, 0);
        sqlite3_result_int(ctx, numberOf(v) != 0 ? -1 : 0);
    });
    add(db, "jet_datepart", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        if (isNull(argv[1]))
            return sqlite3_result_null(ctx);
        sqlite3_result_int64(ctx, datePart(textOf(argv[0]), dateArg(argv[1]), firstDayArg(argc, argv, 2)));
    });
    add(db, "jet_dateadd", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[1]) || isNull(argv[2]))
            return sqlite3_result_null(ctx);
        sqlite3_result_double(ctx, dateAdd(textOf(argv[0]), numberOf(argv[1]), dateArg(argv[2])));
    });
    add(db, "jet_datediff", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        if (isNull(argv[1]) || isNull(argv[2]))
            return sqlite3_result_null(ctx);
        sqlite3_result_int64(ctx, dateDiff(textOf(argv[0]), dateArg(argv[1]), dateArg(argv[2]), firstDayArg(argc, argv, 3)));
    });
    add(db, "jet_format", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        if (isNull(argv[0]))
            return sqlite3_result_null(ctx);
        resultText(ctx, formatValue(argv[0], argc > 1 ? textOf(argv[1]) : QString()));
    });
    addUnary(db, "jet_space", [](sqlite3_context *ctx, sqlite3_value *v) {
        resultText(ctx, QString(qsizetype(numberOf(v)), QLatin1Char(' ')));
    });
    addUnary(db, "jet_chr", [](sqlite3_context *ctx, sqlite3_value *v) { resultText(ctx, QString(QChar(int(numberOf(v))))); });
    addUnary(db, "jet_asc", [](sqlite3_context *ctx, sqlite3_value *v) {
        const QString t = textOf(v);
        if (t.isEmpty())
            throw std::runtime_error("Invalid procedure call or argument.");
        sqlite3_result_int(ctx, t[0].unicode());
    });
    add(db, "jet_strcomp", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        if (isNull(argv[0]) || isNull(argv[1]))
            return sqlite3_result_null(ctx);
        const bool binary = argc > 2 && numberOf(argv[2]) == 0;
        const int c = QString::compare(textOf(argv[0]), textOf(argv[1]), binary ? Qt::CaseSensitive : Qt::CaseInsensitive);
        sqlite3_result_int(ctx, c < 0 ? -1 : c > 0 ? 1 : 0);
    });
    add(db, "jet_instrrev", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        if (isNull(argv[0]) || isNull(argv[1]))
            return sqlite3_result_null(ctx);
        const QString text = textOf(argv[0]);
        const qsizetype start = argc > 2 && !isNull(argv[2]) ? qsizetype(numberOf(argv[2])) : -1;
        if (start == 0 || start < -1)
            throw std::runtime_error("Invalid procedure call or argument.");
        const bool binary = argc > 3 && numberOf(argv[3]) == 0;
        const QString find = textOf(argv[1]);
        // The match must end by `start`.
        const qsizetype from = start == -1 ? text.size() : std::min(start, text.size());
        if (find.size() > from)
            return sqlite3_result_int64(ctx, 0);
        const qsizetype at = text.left(from).lastIndexOf(find, -1, binary ? Qt::CaseSensitive : Qt::CaseInsensitive);
        sqlite3_result_int64(ctx, at + 1);
    });
    addUnary(db, "jet_str", [](sqlite3_context *ctx, sqlite3_value *v) {
        const double n = numberOf(v);
        QString text;
        appendDouble(n, text);
        resultText(ctx, n >= 0 ? QLatin1Char(' ') + text : text);
    });
    add(db, "jet_string", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]) || isNull(argv[1]))
            return sqlite3_result_null(ctx);
        const qsizetype n = qsizetype(numberOf(argv[0]));
        const QString c = isText(argv[1]) ? textOf(argv[1]).left(1) : QString(QChar(int(numberOf(argv[1])) & 0xFF));
        if (n < 0 || c.isEmpty())
            throw std::runtime_error("Invalid procedure call or argument.");
        resultText(ctx, c.repeated(n));
    });
    add(db, "jet_strconv", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        if (isNull(argv[0]))
            return sqlite3_result_null(ctx);
        const QString text = textOf(argv[0]);
        switch (int(numberOf(argv[1]))) {
        case 1:
            return resultText(ctx, text.toUpper());
        case 2:
            return resultText(ctx, text.toLower());
        case 3: {
            // Proper case: a letter after a space, tab or line break starts a word.
            QString out = text.toLower();
            for (qsizetype i = 0; i < out.size(); ++i) {
                if (i == 0 || out[i - 1] == QLatin1Char(' ') || out[i - 1] == QLatin1Char('\t') ||
                    out[i - 1] == QLatin1Char('\n') || out[i - 1] == QLatin1Char('\r'))
                    out[i] = out[i].toUpper();
            }
            return resultText(ctx, out);
        }
        default:
            throw std::runtime_error("StrConv with this conversion is not supported yet.");
        }
    });
    addUnary(db, "jet_exp", [](sqlite3_context *ctx, sqlite3_value *v) { sqlite3_result_double(ctx, std::exp(numberOf(v))); });
    addUnary(db, "jet_log", [](sqlite3_context *ctx, sqlite3_value *v) {
        const double n = numberOf(v);
        if (n <= 0)
            throw std::runtime_error("Invalid procedure call or argument.");
        sqlite3_result_double(ctx, std::log(n));
    });
    add(db, "jet_monthname", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        if (isNull(argv[0]))
            return sqlite3_result_null(ctx);
        const int month = int(numberOf(argv[0]));
        if (month < 1 || month > 12)
            throw std::runtime_error("Invalid procedure call or argument.");
        const bool abbreviated = argc > 1 && !isNull(argv[1]) && numberOf(argv[1]) != 0;
        resultText(ctx, QLocale::c().monthName(month, abbreviated ? QLocale::ShortFormat : QLocale::LongFormat));
    });
    add(db, "jet_weekdayname", [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        if (isNull(argv[0]))
            return sqlite3_result_null(ctx);
        const int day = int(numberOf(argv[0]));
        const bool abbreviated = argc > 1 && !isNull(argv[1]) && numberOf(argv[1]) != 0;
        // Day 1 is the first day of the week: Sunday unless a third argument names another (1 = Sunday).
        const int first = argc > 2 && !isNull(argv[2]) && numberOf(argv[2]) != 0 ? int(numberOf(argv[2])) : 1;
        if (day < 1 || day > 7 || first < 1 || first > 7)
            throw std::runtime_error("Invalid procedure call or argument.");
        const int sundayBased = (day - 1 + first - 1) % 7; // 0 = Sunday
        resultText(ctx, QLocale::c().dayName(sundayBased == 0 ? 7 : sundayBased,
                                             abbreviated ? QLocale::ShortFormat : QLocale::LongFormat));
    });
    add(db, "jet_isdate", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        bool date = isText(argv[0]);
        if (date) {
            try {
                dateArg(argv[0]);
            } catch (const std::exception &) {
                date = false;
            }
        }
        sqlite3_result_int(ctx, date ? -1 : 0);
    });
    add(db, "jet_isnumeric", [](sqlite3_context *ctx, int, sqlite3_value **argv) {
        bool ok = !isNull(argv[0]);
        if (ok && isText(argv[0]))
            textOf(argv[0]).trimmed().toDouble(&ok);
        sqlite3_result_int(ctx, ok ? -1 : 0);
    });
}

} // namespace quarrow
