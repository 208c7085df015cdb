#include "access/valuetext.h"
#include "search/columnfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace quarrow {
namespace {

Column columnOf(JetType type, bool calculated = false)
{
    Column c;
    c.type = type;
    if (calculated)
        c.extraFlags = 0xC0;
    return c;
}

bool canOccur(const QString &term, JetType type, CaseMode mode = CaseMode::IgnoreCase,
              bool calculated = false)
{
    return termsCanOccurIn(TermMatcher({term}, mode), columnOf(type, calculated));
}

// Every text the formatting can produce must pass the filter, or the search
// would skip values that match.
TEST(ColumnFilter, EveryFormattedValuePasses)
{
    const uint8_t guid[16] = {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88,
                              0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    const uint8_t decimal[17] = {0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Sample
    {
        JetType type;
        std::function<void(QString &)> format;
    };
    const Sample samples[] = {
        {JetType::Long, [](QString &s) { appendInteger(std::numeric_limits<int64_t>::min(), s); }},
        {JetType::BigInt, [](QString &s) { appendInteger(9007199254740993, s); }},
        {JetType::Currency, [](QString &s) { appendScaled(true, 12345678901234567, 4, s); }},
        {JetType::Numeric, [&](QString &s) { appendDecimal(decimal, 7, s); }},
        {JetType::Single, [](QString &s) { appendSingle(-1.5e-20f, s); }},
        {JetType::Single, [](QString &s) { appendSingle(3.0e38f, s); }},
        {JetType::Double, [&](QString &s) { appendDouble(nan, s); }},
        {JetType::Double, [&](QString &s) { appendDouble(-inf, s); }},
        {JetType::Double, [](QString &s) { appendDouble(0.1 + 0.2, s); }},
        {JetType::DateTime, [](QString &s) { appendDateTime(45000.75, s); }},
        {JetType::DateTime, [](QString &s) { appendDateTime(-700000.5, s); }},
        {JetType::DateTime, [](QString &s) { appendDateTime(-1e10, s); }},
        {JetType::DateTime, [&](QString &s) { appendDateTime(nan, s); }},
        {JetType::Guid, [&](QString &s) { appendGuid(guid, s); }},
    };
    for (const Sample &sample : samples) {
        QString text;
        sample.format(text);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(canOccur(text, sample.type, CaseMode::Exact)) << text.toStdString();
        EXPECT_TRUE(canOccur(text.toLower(), sample.type)) << text.toStdString();
    }
    EXPECT_TRUE(canOccur(QStringLiteral("True"), JetType::Boolean, CaseMode::Exact));
    EXPECT_TRUE(canOccur(QStringLiteral("false"), JetType::Boolean));
}

TEST(ColumnFilter, TermsThatCannotOccurSkipTheColumn)
{
    EXPECT_FALSE(canOccur(QStringLiteral("john"), JetType::Long));
    EXPECT_FALSE(canOccur(QStringLiteral("1.5"), JetType::Integer));
    EXPECT_FALSE(canOccur(QStringLiteral("true"), JetType::Boolean, CaseMode::Exact));
    EXPECT_FALSE(canOccur(QStringLiteral("g"), JetType::Guid));
    EXPECT_TRUE(canOccur(QStringLiteral("1"), JetType::Long));
    EXPECT_TRUE(canOccur(QStringLiteral("pm"), JetType::DateTime));
    EXPECT_TRUE(canOccur(QStringLiteral("ab"), JetType::Guid));
    // Calculated columns, text and binary are always read.
    EXPECT_TRUE(canOccur(QStringLiteral("john"), JetType::Long, CaseMode::IgnoreCase, true));
    EXPECT_TRUE(canOccur(QStringLiteral("john"), JetType::Text));
    EXPECT_TRUE(canOccur(QStringLiteral("john"), JetType::Ole));
    // One possible term is enough; the empty term is possible everywhere.
    EXPECT_TRUE(termsCanOccurIn(
        TermMatcher({QStringLiteral("john"), QStringLiteral("7")}, CaseMode::IgnoreCase),
        columnOf(JetType::Long)));
    EXPECT_TRUE(canOccur(QString(), JetType::Boolean));
}

TEST(ColumnFilter, APatternIsJudgedByTheTextItNeeds)
{
    auto canHold = [](const QString &pattern, JetType type) {
        return termsCanOccurIn(TermMatcher({pattern}, CaseMode::IgnoreCase, TermRules{{0}, false}),
                               columnOf(type));
    };
    EXPECT_TRUE(canHold(QStringLiteral("\\d+"), JetType::Long)) << "no literal: anything";
    EXPECT_TRUE(canHold(QStringLiteral("x|\\d"), JetType::Long));
    EXPECT_TRUE(canHold(QStringLiteral("\\d+\\.5"), JetType::Double));
    EXPECT_FALSE(canHold(QStringLiteral("\\d+\\.5"), JetType::Long));
    EXPECT_FALSE(canHold(QStringLiteral("id-\\d+"), JetType::Long));
    EXPECT_TRUE(canHold(QStringLiteral("id-\\d+"), JetType::Text));
}

} // namespace
} // namespace quarrow
