#include "wordboundary.h"

#include <QChar>

namespace quarrow {

bool isWordCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit;
}

namespace {

// The character that ends just before `end`, or -1 at the start of the text.
qint64 characterBefore(QStringView text, qsizetype end)
{
    if (end <= 0)
        return -1;
    const char16_t last = text[end - 1].unicode();
    if (QChar::isLowSurrogate(last) && end >= 2 && QChar::isHighSurrogate(text[end - 2].unicode()))
        return QChar::surrogateToUcs4(text[end - 2].unicode(), last);
    return last;
}

// The character that starts at `start`, or -1 at the end of the text.
qint64 characterAt(QStringView text, qsizetype start)
{
    if (start >= text.size())
        return -1;
    const char16_t first = text[start].unicode();
    if (QChar::isHighSurrogate(first) && start + 1 < text.size() &&
        QChar::isLowSurrogate(text[start + 1].unicode()))
        return QChar::surrogateToUcs4(first, text[start + 1].unicode());
    return first;
}

bool isWord(qint64 c)
{
    // A lone surrogate stands for no character.
    return c >= 0 && !(c >= 0xD800 && c <= 0xDFFF) && isWordCharacter(char32_t(c));
}

} // namespace

bool isWholeWord(QStringView text, qsizetype start, qsizetype length)
{
    return !isWord(characterBefore(text, start)) && !isWord(characterAt(text, start + length));
}

QString wordCharacterClass()
{
    return QStringLiteral("[\\p{L}\\p{Nd}_]");
}

} // namespace quarrow
