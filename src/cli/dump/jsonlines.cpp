/*
 * Writes JSON string literals for QString text. Valid surrogate pairs pass through whole, and
 * anything else that would break JSON or UTF-8 is escaped.
 */
#include "jsonlines.h"

namespace quarrow {

namespace {

void appendEscape(char16_t unit, QString &out)
{
    static const char hex[] = "0123456789abcdef";
    out += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(hex[(unit >> shift) & 0xF]);
}

} // namespace

void appendJsonString(QStringView text, QString &out)
{
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // A pair is copied only when the low half follows directly; otherwise a high half falls
        // through to the escape below.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
        } else if (QChar::isSurrogate(unit)) {
            appendEscape(unit, out);
        } else if (unit == u'"') {
            out += QLatin1String("\\\"");
        } else if (unit == u'\\') {
            out += QLatin1String("\\\\");
        } else if (unit == u'\n') {
            out += QLatin1String("\\n");
        } else if (unit == u'\r') {
            out += QLatin1String("\\r");
        } else if (unit == u'\t') {
            out += QLatin1String("\\t");
        } else if (unit < 0x20) {
            appendEscape(unit, out);
        } else {
            out += text.at(i);
        }
    }
    out += QLatin1Char('"');
}

} // namespace quarrow
