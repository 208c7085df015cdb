#include "hitformat.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quarrow {

namespace {

QString tsvEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString oneLine(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return out;
}

// The earliest place where any term occurs, and its length. One pass finds
// which terms occur at all; only those are looked for again.
std::pair<qsizetype, qsizetype> firstMatch(const QString &text, const TermMatcher &matcher)
{
    qsizetype best = -1, length = 0;
    TermMatcher::Scan scan(matcher);
    for (int t : scan.match(text)) {
        const qsizetype at = matcher.indexOf(text, t);
        if (at >= 0 && (best < 0 || at < best || (at == best && matcher.term(t).size() > length))) {
            best = at;
            length = matcher.term(t).size();
        }
    }
    return {best, length};
}

} // namespace

QByteArray tsvLine(const HitRow &row)
{
    return (tsvEscaped(row.file) + QLatin1Char('\t') + tsvEscaped(row.text) + QLatin1Char('\t') +
            tsvEscaped(row.table) + QLatin1Char('\t') + tsvEscaped(row.field) + QLatin1Char('\n'))
        .toUtf8();
}

QByteArray jsonLine(const HitRow &row)
{
    const QJsonObject object{{QStringLiteral("file"), row.file},
                             {QStringLiteral("text"), row.text},
                             {QStringLiteral("table"), row.table},
                             {QStringLiteral("field"), row.field}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray textLine(const HitRow &row, const TermMatcher &matcher, bool highlight, int width)
{
    auto [at, length] = firstMatch(row.text, matcher);
    if (at < 0) {
        at = 0;
        length = 0;
    }
    // Keep the match whole and centre it in the window when the text is long.
    qsizetype start = 0, end = row.text.size();
    if (end > width) {
        const qsizetype context = std::max<qsizetype>(0, (width - length) / 2);
        start = std::max<qsizetype>(0, at - context);
        end = std::min<qsizetype>(row.text.size(), std::max(start + width, at + length));
        if (end - start < width)
            start = std::min(at, std::max<qsizetype>(0, end - width));
    }
    const QStringView text(row.text);
    QString excerpt;
    if (start > 0)
        excerpt += QChar(0x2026);
    const QString before = oneLine(text.mid(start, at - start));
    const QString match = oneLine(text.mid(at, length));
    const QString after = oneLine(text.mid(at + length, end - at - length));
    excerpt += before;
    if (highlight && length > 0)
        excerpt += QLatin1String("\x1b[1;31m") + match + QLatin1String("\x1b[0m");
    else
        excerpt += match;
    excerpt += after;
    if (end < row.text.size())
        excerpt += QChar(0x2026);
    return (row.file + QLatin1String(": ") + oneLine(row.table) + QLatin1Char('.') +
            oneLine(row.field) + QLatin1String(": ") + excerpt + QLatin1Char('\n'))
        .toUtf8();
}

} // namespace quarrow
