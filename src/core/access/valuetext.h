#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace quarrow {

// The text form of stored values, appended to a caller's buffer so that a
// scan can reuse one buffer for every value. The rules are written down in
// README.md ("Text form of values").

void appendInteger(int64_t value, QString &out);
void appendUnsigned(uint64_t value, QString &out);
// Single and Double as VB prints them: 7 and 15 significant digits, the
// exponent form ("1E+20", "1E-05") below 0.0001 and from 1E+7 / 1E+15 up.
void appendSingle(float value, QString &out);
void appendDouble(double value, QString &out);
// An exact decimal: `magnitude` / 10^scale, no trailing zeros after the point.
void appendScaled(bool negative, unsigned __int128 magnitude, int scale, QString &out);
// Access's General Date in U.S. form: "1/15/2020 3:04:05 PM", the date alone
// at midnight, the time alone on 12/30/1899.
void appendDateTime(double days, QString &out);
// Date/Time Extended from its 42 stored ASCII bytes; false when they are not
// in the stored form.
bool appendExtendedDateTime(const uint8_t *data, size_t length, QString &out);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" from 16 stored bytes.
void appendGuid(const uint8_t *data, QString &out);
// Raw bytes taken as UTF-16LE code units (a last odd byte is dropped), as
// Windows turns a byte array into text.
void appendBytesAsText(const uint8_t *data, size_t length, QString &out);
// A stored Decimal: sign byte, then four little-endian 32-bit words, most
// significant first.
void appendDecimal(const uint8_t *data, int scale, QString &out);

} // namespace quarrow
