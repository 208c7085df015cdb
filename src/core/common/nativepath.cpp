#include "nativepath.h"

namespace quarrow {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at` (1 to 4) and its code
// point, or 0 when the bytes there are not valid UTF-8: a stray
// continuation byte, a cut sequence, an overlong form, an encoded
// surrogate or a value past U+10FFFF.
int decodeOne(const unsigned char *at, qsizetype left, char32_t &code)
{
    const unsigned char lead = at[0];
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(at[i]))
            return 0;
        code = (code << 6) | (at[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

QString fromNativePath(const char *bytes, qsizetype length)
{
    const auto *at = reinterpret_cast<const unsigned char *>(bytes);
    QString result;
    result.reserve(length);
    qsizetype i = 0;
    while (i < length) {
        char32_t code = 0;
        const int used = decodeOne(at + i, length - i, code);
        if (used == 0) {
            result += QChar(char16_t(kEscapeBase + at[i]));
            ++i;
            continue;
        }
        if (code < 0x10000) {
            result += QChar(char16_t(code));
        } else {
            result += QChar(QChar::highSurrogate(code));
            result += QChar(QChar::lowSurrogate(code));
        }
        i += used;
    }
    return result;
}

QByteArray toNativePath(const QString &path)
{
    QByteArray out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path.at(i).unicode();
        if (isEscape(unit)) {
            out += char(unit - kEscapeBase);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < path.size() &&
                   QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, path.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            // A lone surrogate that no file name produced: no byte stands for it.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

bool hasEscapedBytes(const QString &path)
{
    for (const QChar c : path)
        if (isEscape(c.unicode()))
            return true;
    return false;
}

QString displayPath(const QString &path)
{
    if (!hasEscapedBytes(path))
        return path;
    QString shown;
    shown.reserve(path.size() + 8);
    for (const QChar c : path) {
        if (isEscape(c.unicode()))
            shown +=
                QLatin1String("\\x") + QString::number(c.unicode() - kEscapeBase, 16).toUpper();
        else
            shown += c;
    }
    return shown;
}

} // namespace quarrow
