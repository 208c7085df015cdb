// The text form of values: one conversion, the way VB and Access print them.

#include "access/valuetext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarrow {
namespace {

// Runs one append function on a fresh QString and returns the text as std::string, so EXPECT_EQ
// can compare it with plain literals and print mismatches readably.
template <typename Append, typename T>
std::string textOf(Append append, T value)
{
    QString out;
    append(value, out);
    return out.toStdString();
}

TEST(ValueText, DoublesPrintLikeVb)
{
    // Doubles keep 15 significant digits: 1/3 stops after fifteen 3s, and 123456789012345678
    // rounds to 1.23456789012346E+17. Sixteen integer digits (1e15) already switch to the E form,
    // as do values below 0.0001. The exponent has at least two digits, and -0.0 prints as 0.
    const std::pair<double, const char *> cases[] = {
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {1e20, "1E+20"},
        {1e15, "1E+15"},
        {123456789012345.0, "123456789012345"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {-2.5, "-2.5"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {-1.5e-7, "-1.5E-07"},
        {100, "100"},
        {-0.0, "0"},
        {1e300, "1E+300"},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(textOf(appendDouble, value), expected) << value;
}

TEST(ValueText, SinglesKeepSevenDigits)
{
    // Singles keep seven significant digits, so 16777216, with eight digits, goes to the E form
    // rounded to 1.677722.
    EXPECT_EQ(textOf(appendSingle, 1.0f / 3), "0.3333333");
    EXPECT_EQ(textOf(appendSingle, 2583.209f), "2583.209");
    EXPECT_EQ(textOf(appendSingle, 16777216.0f), "1.677722E+07");
    EXPECT_EQ(textOf(appendSingle, 0.1f), "0.1");
}

TEST(ValueText, ScaledNumbersAreExactWithoutTrailingZeros)
{
    auto scaled = [](bool negative, unsigned __int128 magnitude, int scale) {
        QString out;
        appendScaled(negative, magnitude, scale, out);
        return out.toStdString();
    };
    // The magnitude is divided by ten to the scale and trailing zeros are cut: 125000 at scale 4
    // is 12.5000, printed 12.5, and 1200 at scale 2 loses its point entirely. A zero magnitude
    // prints 0 without its sign.
    EXPECT_EQ(scaled(false, 125000, 4), "12.5");
    EXPECT_EQ(scaled(true, 1, 4), "-0.0001");
    EXPECT_EQ(scaled(true, 0, 4), "0");
    EXPECT_EQ(scaled(false, 9223372036854775807ULL, 4), "922337203685477.5807");
    EXPECT_EQ(scaled(false, 1200, 2), "12");
    // big is 10^29, beyond 64 bits, so big + 1 checks that every digit of the 128-bit magnitude
    // survives at both scales.
    const unsigned __int128 big = static_cast<unsigned __int128>(10000000000000000000ULL) * 10000000000ULL;
    EXPECT_EQ(scaled(false, big + 1, 28), "10.0000000000000000000000000001");
    EXPECT_EQ(scaled(false, big + 1, 10), "10000000000000000000.0000000001");
}

TEST(ValueText, DatesAreUsGeneralDates)
{
    // Day 1 is 12/31/1899. Day zero has no date part and prints only its time, while a whole day
    // prints only its date. For -1.25 the day is -1 (12/29/1899), and the .25 counts forward as
    // 6:00 AM. 36526.999999999 rounds up to the next midnight.
    const std::pair<double, const char *> cases[] = {
        {43845.0, "1/15/2020"},
        {43845.0 + (15 * 3600 + 4 * 60 + 5) / 86400.0, "1/15/2020 3:04:05 PM"},
        {0.5, "12:00:00 PM"},
        {0.0, "12:00:00 AM"},
        {0.25 + 1.0 / 86400, "6:00:01 AM"},
        {1.0, "12/31/1899"},
        {-1.25, "12/29/1899 6:00:00 AM"},
        {-728.0, "1/1/1898"},
        {2958465.0, "12/31/9999"},
        {-657434.0, "1/1/100"},
        {36526.999999999, "1/2/2000"},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(textOf(appendDateTime, value), expected) << value;
    // A value far outside the date range comes back as a plain number.
    EXPECT_EQ(textOf(appendDateTime, 1e9), "1000000000");
}

TEST(ValueText, ExtendedDatesKeepSevenFractionDigits)
{
    // The 42 includes the literal's terminating NUL. Day 0 is 1/1/1, and the second field counts
    // 100 ns ticks: 459001234567 is 45900.1234567 s, which is 12:45:00.1234567 PM. A non-digit
    // makes the call return false.
    auto ext = [](const char *stored) {
        QString out;
        const bool ok = appendExtendedDateTime(reinterpret_cast<const uint8_t *>(stored), 42, out);
        return ok ? out.toStdString() : std::string("(invalid)");
    };
    EXPECT_EQ(ext("0000000000000737592:0000000000000000000:7"), "6/17/2020");
    EXPECT_EQ(ext("0000000000000737954:0000000459001234567:7"), "6/14/2021 12:45:00.1234567 PM");
    EXPECT_EQ(ext("0000000000000000000:0000000000000000000:7"), "1/1/1");
    EXPECT_EQ(ext("00000000000007379x4:0000000000000000000:7"), "(invalid)");
}

TEST(ValueText, GuidAndBytes)
{
    const uint8_t guid[16] = {0xA3, 0x73, 0xC9, 0x2D, 0xEC, 0x34, 0x6E, 0x43,
                              0x8F, 0x58, 0x10, 0xEE, 0x39, 0x88, 0x2E, 0x82};
    QString out;
    appendGuid(guid, out);
    EXPECT_EQ(out, QStringLiteral("{2DC973A3-34EC-436E-8F58-10EE39882E82}"));
    out.clear();
    // The bytes are read as little-endian UTF-16 units, and the odd ninth byte leaves no trace in
    // the output.
    const uint8_t bytes[] = {'h', 0, 'i', 0, 0x3D, 0xD8, 0x00, 0xDE, 'x'};
    appendBytesAsText(bytes, sizeof bytes, out);
    EXPECT_EQ(out, QString::fromUtf8("hi\xF0\x9F\x98\x80"));
}

TEST(ValueText, Integers)
{
    EXPECT_EQ(textOf(appendInteger, int64_t(0)), "0");
    EXPECT_EQ(textOf(appendInteger, int64_t(-32768)), "-32768");
    // Both int64 extremes must print in full, including INT64_MIN, whose magnitude has no positive
    // int64.
    EXPECT_EQ(textOf(appendInteger, INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(textOf(appendInteger, INT64_MAX), "9223372036854775807");
}

} // namespace
} // namespace quarrow
