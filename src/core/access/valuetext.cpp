#include "valuetext.h"

#include "bytes.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quarrow {

namespace {

void appendAscii(const char *text, QString &out)
{
    out += QLatin1String(text);
}

void appendDigits(unsigned __int128 value, QString &out)
{
    char digits[48];
    int count = 0;
    do {
        digits[count++] = char('0' + int(value % 10));
        value /= 10;
    } while (value != 0);
    while (count > 0)
        out += QChar(char16_t(digits[--count]));
}

void appendTwoDigits(int value, QString &out)
{
    out += QChar(char16_t('0' + value / 10));
    out += QChar(char16_t('0' + value % 10));
}

// Days since 0001-01-01 (proleptic Gregorian) to year, month, day.
void civilFromDays(int64_t daysSinceEpoch0001, int64_t &year, int &month, int &day)
{
    // Shift to days since 0000-03-01 so that leap days end each cycle.
    int64_t z = daysSinceEpoch0001 + 306;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// Days from 0001-01-01 to 1899-12-30, the zero of Date/Time.
constexpr int64_t kDateZero = 693593;

void appendDate(int64_t daysSince0001, QString &out)
{
    int64_t year;
    int month, day;
    civilFromDays(daysSince0001, year, month, day);
    appendInteger(month, out);
    out += QLatin1Char('/');
    appendInteger(day, out);
    out += QLatin1Char('/');
    appendInteger(year, out);
}

void appendTime(int64_t seconds, const QString &fraction, QString &out)
{
    const int hour = int(seconds / 3600);
    const int minute = int(seconds / 60 % 60);
    const int second = int(seconds % 60);
    appendInteger(hour % 12 == 0 ? 12 : hour % 12, out);
    out += QLatin1Char(':');
    appendTwoDigits(minute, out);
    out += QLatin1Char(':');
    appendTwoDigits(second, out);
    out += fraction;
    out += hour < 12 ? QLatin1String(" AM") : QLatin1String(" PM");
}

void appendGeneralDate(int64_t daysSince0001, int64_t seconds, const QString &fraction, QString &out)
{
    const bool noTime = seconds == 0 && fraction.isEmpty();
    if (daysSince0001 == kDateZero) {
        appendTime(seconds, fraction, out);
        return;
    }
    appendDate(daysSince0001, out);
    if (!noTime) {
        out += QLatin1Char(' ');
        appendTime(seconds, fraction, out);
    }
}

// VB's general number format: `digits` significant digits, plain notation
// for exponents from -4 to digits-1, otherwise "d.dddE+xx".
void appendGeneralNumber(double value, int digits, QString &out)
{
    if (value == 0) {
        out += QLatin1Char('0');
        return;
    }
    if (std::isnan(value)) {
        appendAscii("NaN", out);
        return;
    }
    if (std::isinf(value)) {
        appendAscii(value < 0 ? "-Infinity" : "Infinity", out);
        return;
    }
    char text[64];
    // As printf's "%.*e", without its locale and format parsing.
    *std::to_chars(text, text + sizeof text - 1, value, std::chars_format::scientific, digits - 1).ptr = '\0';
    // text = [-]d.ddddde[+-]xx: take the rounded digits and exponent from it.
    const char *p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char mantissa[32];
    int count = 0;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            mantissa[count++] = *p;
    const int exponent = std::atoi(p + 1);
    while (count > 1 && mantissa[count - 1] == '0')
        --count;
    if (negative)
        out += QLatin1Char('-');
    if (exponent < -4 || exponent >= digits) {
        out += QChar(char16_t(mantissa[0]));
        if (count > 1) {
            out += QLatin1Char('.');
            for (int i = 1; i < count; ++i)
                out += QChar(char16_t(mantissa[i]));
        }
        std::snprintf(text, sizeof text, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        appendAscii(text, out);
        return;
    }
    if (exponent < 0) {
        out += QLatin1String("0.");
        for (int i = -1; i > exponent; --i)
            out += QLatin1Char('0');
        for (int i = 0; i < count; ++i)
            out += QChar(char16_t(mantissa[i]));
        return;
    }
    for (int i = 0; i <= exponent; ++i)
        out += QChar(char16_t(i < count ? mantissa[i] : '0'));
    if (count > exponent + 1) {
        out += QLatin1Char('.');
        for (int i = exponent + 1; i < count; ++i)
            out += QChar(char16_t(mantissa[i]));
    }
}

char16_t hexDigit(int value)
{
    return char16_t(value < 10 ? '0' + value : 'A' + value - 10);
}

void appendHex(uint64_t value, int digits, QString &out)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += QChar(hexDigit(int((value >> shift) & 0xF)));
}

} // namespace

void appendInteger(int64_t value, QString &out)
{
    if (value < 0) {
        out += QLatin1Char('-');
        appendDigits(static_cast<unsigned __int128>(-(value + 1)) + 1, out);
        return;
    }
    appendDigits(static_cast<unsigned __int128>(value), out);
}

void appendUnsigned(uint64_t value, QString &out)
{
    appendDigits(value, out);
}

void appendSingle(float value, QString &out)
{
    appendGeneralNumber(double(value), 7, out);
}

void appendDouble(double value, QString &out)
{
    appendGeneralNumber(value, 15, out);
}

void appendScaled(bool negative, unsigned __int128 magnitude, int scale, QString &out)
{
    if (magnitude == 0) {
        out += QLatin1Char('0');
        return;
    }
    if (negative)
        out += QLatin1Char('-');
    QString digits;
    appendDigits(magnitude, digits);
    if (scale <= 0) {
        out += digits;
        for (int i = 0; i < -scale; ++i)
            out += QLatin1Char('0');
        return;
    }
    while (digits.size() <= scale)
        digits.prepend(QLatin1Char('0'));
    const qsizetype point = digits.size() - scale;
    qsizetype end = digits.size();
    while (end > point && digits.at(end - 1) == QLatin1Char('0'))
        --end;
    out += QStringView(digits).left(point);
    if (end > point) {
        out += QLatin1Char('.');
        out += QStringView(digits).mid(point, end - point);
    }
}

void appendDateTime(double days, QString &out)
{
    // Access keeps dates from year 100 to 9999; anything else is shown as the
    // number it is.
    if (!std::isfinite(days) || days < -657435.0 || days >= 2958466.0) {
        appendDouble(days, out);
        return;
    }
    // The whole part counts days (backwards when negative); the fraction is
    // the time of that day whatever the sign.
    int64_t whole = int64_t(std::trunc(days));
    int64_t seconds = int64_t(std::floor(std::fabs(days - double(whole)) * 86400.0 + 0.5));
    int64_t date = kDateZero + whole;
    if (seconds >= 86400) {
        seconds -= 86400;
        date += 1;
    }
    appendGeneralDate(date, seconds, QString(), out);
}

bool appendExtendedDateTime(const uint8_t *data, size_t length, QString &out)
{
    // DDDDDDDDDDDDDDDDDDD:SSSSSSSSSSSSFFFFFFF:7
    if (length < 41 || data[19] != ':' || data[39] != ':')
        return false;
    auto number = [&](size_t from, size_t count, int64_t &value) {
        value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (data[i] < '0' || data[i] > '9')
                return false;
            value = value * 10 + (data[i] - '0');
        }
        return true;
    };
    int64_t days, seconds, ticks;
    if (!number(0, 19, days) || !number(20, 12, seconds) || !number(32, 7, ticks))
        return false;
    if (days > 3652058 || seconds >= 86400)
        return false;
    // Access shows all seven fraction digits whenever it shows the time.
    QString fraction;
    if (seconds != 0 || ticks != 0) {
        char text[16];
        std::snprintf(text, sizeof text, ".%07d", int(ticks));
        fraction = QLatin1String(text);
    }
    appendGeneralDate(days, seconds, fraction, out);
    return true;
}

void appendGuid(const uint8_t *data, QString &out)
{
    out += QLatin1Char('{');
    appendHex(readU32(data), 8, out);
    out += QLatin1Char('-');
    appendHex(readU16(data + 4), 4, out);
    out += QLatin1Char('-');
    appendHex(readU16(data + 6), 4, out);
    out += QLatin1Char('-');
    for (int i = 8; i < 16; ++i) {
        if (i == 10)
            out += QLatin1Char('-');
        appendHex(data[i], 2, out);
    }
    out += QLatin1Char('}');
}

void appendBytesAsText(const uint8_t *data, size_t length, QString &out)
{
    const qsizetype count = qsizetype(length / 2);
    const qsizetype start = out.size();
    out.resize(start + count);
    QChar *dest = out.data() + start;
    for (qsizetype i = 0; i < count; ++i)
        dest[i] = QChar(char16_t(data[2 * i] | (data[2 * i + 1] << 8)));
}

void appendDecimal(const uint8_t *data, int scale, QString &out)
{
    unsigned __int128 magnitude = 0;
    for (int word = 0; word < 4; ++word)
        magnitude = (magnitude << 32) | readU32(data + 1 + 4 * word);
    appendScaled(data[0] & 0x80, magnitude, scale, out);
}

} // namespace quarrow
