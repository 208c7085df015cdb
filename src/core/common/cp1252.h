#pragma once

#include <QString>

namespace quarrow {

// Windows-1252, the single-byte code page that the program's text files and
// scrambled settings use.

// The character of a code 0..255.
char16_t cp1252ToUnicode(unsigned char code);

// The code of a character, or '?' (63) when the code page has none for it,
// which is what the Windows conversion substitutes.
unsigned char unicodeToCp1252(char16_t ch);

QByteArray toCp1252(const QString &text);
QString fromCp1252(const QByteArray &bytes);

} // namespace quarrow
