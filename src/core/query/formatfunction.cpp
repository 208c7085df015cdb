// Format: dates by Access's named formats and by patterns of their parts,
// numbers by "Fixed", "Percent" and "0.00"-like patterns.

#include "jetdates.h"
#include "jetimplementations.h"
#include "jetvalues.h"

#include "access/valuetext.h"

#include <QLocale>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>

namespace quarrow::jet {

namespace {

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

// A longer format is refused (Invalid procedure call or argument): no real
// one comes near it, and each of its tokens costs a pass over the date's
// parts.
constexpr qsizetype kLongestFormat = 1024;

QString formatValue(sqlite3_value *v, const QString &format)
{
    if (format.size() > kLongestFormat)
        invalidCall();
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
    // One token per repetition: a repeated group of repeated letters would
    // backtrack without end on a long format that fails to match.
    static const QRegularExpression dateOnly(QStringLiteral("^(?:[ymdhnsq]|am/pm|a/p|\"[^\"]*\"|\\\\.|[/:\\- ,.])+$"));
    if (dateOnly.match(f).hasMatch())
        return formatDate(dateOf(dateArg(v)), format);
    throw VbaError(QStringLiteral("The format \"%1\" is not supported yet.").arg(format.left(64)).toStdString());
}

} // namespace

void jetFormat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, formatValue(argv[0], argc > 1 ? textOf(argv[1]) : QString()));
}

} // namespace quarrow::jet
