/*
 * Renders one hit row as a line of TSV, JSON or human-readable text for the command line. The text
 * form finds the earliest term match with a TermMatcher::Scan and cuts a window of about width
 * characters around it. It then flattens line breaks and makes controls visible piece by piece,
 * adding the highlight escape last so that it is the only escape written.
 */
#include "hitformat.h"

#include "nativepath.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quarrow {

namespace {

// Only these four characters change; doubling the backslash keeps a literal "\t" in the text
// distinct from an escaped tab.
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

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString hex(char16_t c, int digits)
{
    return QString::number(c, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// Appends the text with every control character in its visible form.
void appendVisible(QString &out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u))
            out += c;
        else if (u < 0x80)
            out += QLatin1String("\\x") + hex(u, 2);
        else
            out += QLatin1String("\\u") + hex(u, 4);
    }
}

// A piece of the excerpt: line breaks and tabs as blanks, so that the hit
// stays on one line, and every other control made visible.
QString oneLine(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            out += QLatin1Char(' ');
        else
            appendVisible(out, QStringView(&c, 1));
    }
    return out;
}

// The earliest place where any term occurs, and its length. One pass finds
// which terms occur at all; only those are looked for again.
std::pair<qsizetype, qsizetype> firstMatch(const QString &text, TermMatcher::Scan &scan)
{
    const TermMatcher &matcher = scan.matcher();
    qsizetype best = -1, length = 0;
    for (int t : scan.match(text)) {
        const TermMatch m = matcher.find(text, t);
        // A tie on the start goes to the longer match, so with terms "ab" and "abc" at the same
        // place the whole "abc" is taken.
        if (m.found() && (best < 0 || m.start < best || (m.start == best && m.length > length))) {
            best = m.start;
            length = m.length;
        }
    }
    return {best, length};
}

} // namespace

QString visibleText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    appendVisible(out, text);
    return displayPath(out);
}

QByteArray tsvLine(const HitRow &row)
{
    return (displayPath(tsvEscaped(row.file)) + QLatin1Char('\t') + tsvEscaped(row.text) +
            QLatin1Char('\t') + tsvEscaped(row.table) + QLatin1Char('\t') + tsvEscaped(row.field) +
            QLatin1Char('\n'))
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
    TermMatcher::Scan scan(matcher);
    return textLine(row, scan, highlight, width);
}

QByteArray textLine(const HitRow &row, TermMatcher::Scan &scan, bool highlight, int width)
{
    auto [at, length] = firstMatch(row.text, scan);
    // With no match the window starts at the beginning of the text and nothing is highlighted.
    if (at < 0) {
        at = 0;
        length = 0;
    }
    // Keep the match whole and centre it in the window when the text is long.
    qsizetype start = 0, end = row.text.size();
    if (end > width) {
        // Example with width 100 and a 300-character text: a match of 10 at 150 gives context 45
        // and the window 105 to 205; a match at 280 would run past the end, so the window shifts
        // back to 200 to 300.
        const qsizetype context = std::max<qsizetype>(0, (width - length) / 2);
        start = std::max<qsizetype>(0, at - context);
        // The max with at + length keeps a match longer than width whole, so such a window is
        // wider than width.
        end = std::min<qsizetype>(row.text.size(), std::max(start + width, at + length));
        if (end - start < width)
            start = std::min(at, std::max<qsizetype>(0, end - width));
    }
    const QStringView text(row.text);
    QString excerpt;
    if (start > 0)
        excerpt += QChar(0x2026);
    // Each piece is flattened separately, so the cuts fall on the original offsets; the flattened
    // text can be longer than the window when controls expand.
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
    return (visibleText(row.file) + QLatin1String(": ") + visibleText(row.table) +
            QLatin1Char('.') + visibleText(row.field) + QLatin1String(": ") + excerpt +
            QLatin1Char('\n'))
        .toUtf8();
}

} // namespace quarrow
