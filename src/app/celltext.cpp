#include "celltext.h"

namespace quarrow {

QString shownCellText(QStringView text)
{
    QString shown(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(shown.data());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        char16_t shownUnit = c;
        if (c < 0x20) {
            const bool lineBreak = c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B ||
                                   c == 0x0C || (c >= 0x1C && c <= 0x1E);
            shownUnit = lineBreak ? u' ' : char16_t(0x2400 + c);
        } else if (c < 0x7F) {
            // Printable ASCII: nearly every character.
        } else if (c == 0x7F) {
            shownUnit = 0x2421;
        } else if (c == 0x85 || c == 0x2028 || c == 0x2029) {
            shownUnit = u' ';
        } else if (c < 0xA0) {
            shownUnit = 0xFFFD;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 < size && text[i + 1].isLowSurrogate()) {
                out[i] = c;
                out[i + 1] = text[i + 1].unicode();
                ++i;
                continue;
            }
            shownUnit = 0xFFFD;
        } else if (QChar::isLowSurrogate(c)) {
            shownUnit = 0xFFFD;
        }
        out[i] = shownUnit;
    }
    return shown;
}

} // namespace quarrow
