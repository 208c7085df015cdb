#pragma once

// Byte encodings of single values as Jet 4 / ACE store them.

#include "databasedesign.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quarrow {

// Jet 4 text: plain UTF-16LE, or, when `allowCompression` and it is shorter,
// the compressed form (FF FE, one byte per character in U+0001..U+00FF, a 0x00
// byte switching to and from two-byte characters). Text holding a character
// whose low byte is 0 is never compressed: readers would take it for a switch.
QByteArray encodeJetText(const QString &text, bool allowCompression);

// `text` in a Windows code page (1252 built in; others through the system's
// converters). Sets `error` when a character has no byte in that code page.
QByteArray encodeCodePageText(const QString &text, quint16 codePage, QString *error);

// The 17-byte Decimal: sign byte, then the unscaled integer as four u32 words,
// most significant first. Empty result and `error` set when the text is not a
// number, has more fractional digits than `scale` or more digits than `precision`.
QByteArray encodeDecimal(const QString &text, int precision, int scale, QString *error);

// GUID bytes: the first three groups little-endian, the last eight in order.
QByteArray encodeGuid(const QUuid &uuid);

// "12.3456" or "-5" as ten-thousandths; nullopt when not a number with at
// most four decimals.
std::optional<CurrencyValue> parseCurrency(const QString &text);

} // namespace quarrow
