#include "accessfunctions.h"

#include "jetimplementations.h"

#include <QHash>
#include <QString>

namespace quarrow {

namespace {

using namespace jet;
using K = FunctionKind;
using R = ResultRule;
using T = JetType;

// Columns: Access's name, the SQLite function, fewest and most arguments,
// kind, result rule and its fixed type, a $ form, reads the clock,
// implementation (an aggregate's step) and an aggregate's end.
constexpr AccessFunction kFunctions[] = {
    // Operators and conditions.
    {"jet_like", "jet_like", 2, 2, K::Operator, R::Open, T::Text, false, false, jetLike, nullptr},
    {"jet_concat", "jet_concat", 2, 2, K::Operator, R::Open, T::Text, false, false, jetConcat, nullptr},
    {"jet_add", "jet_add", 2, 2, K::Operator, R::Open, T::Text, false, false, jetAdd, nullptr},
    {"jet_div", "jet_div", 2, 2, K::Operator, R::Open, T::Text, false, false, jetDiv, nullptr},
    {"jet_intdiv", "jet_intdiv", 2, 2, K::Operator, R::Open, T::Text, false, false, jetIntDiv, nullptr},
    {"jet_mod", "jet_mod", 2, 2, K::Operator, R::Open, T::Text, false, false, jetMod, nullptr},
    {"jet_pow", "jet_pow", 2, 2, K::Operator, R::Open, T::Text, false, false, jetPow, nullptr},
    {"jet_truth", "jet_truth", 1, 1, K::Operator, R::Open, T::Text, false, false, jetTruth, nullptr},

    // Choices and tests.
    {"Nz", "jet_nz", 1, 2, K::Scalar, R::AllArguments, T::Text, false, false, jetNz, nullptr},
    {"IIf", "jet_iif", 3, 3, K::Scalar, R::AfterFirst, T::Text, false, false, jetIIf, nullptr},
    {"Switch", "jet_switch", 2, 64, K::Scalar, R::EverySecond, T::Text, false, false, jetSwitch, nullptr},
    {"Choose", "jet_choose", 2, 64, K::Scalar, R::AfterFirst, T::Text, false, false, jetChoose, nullptr},
    {"IsNull", "jet_isnull", 1, 1, K::Scalar, R::Fixed, T::Boolean, false, false, jetIsNull, nullptr},
    {"IsNumeric", "jet_isnumeric", 1, 1, K::Scalar, R::Fixed, T::Boolean, false, false, jetIsNumeric, nullptr},
    {"IsDate", "jet_isdate", 1, 1, K::Scalar, R::Fixed, T::Boolean, false, false, jetIsDate, nullptr},

    // Text.
    {"Left", "jet_left", 2, 2, K::Scalar, R::Open, T::Text, true, false, jetLeft, nullptr},
    {"Right", "jet_right", 2, 2, K::Scalar, R::Open, T::Text, true, false, jetRight, nullptr},
    {"Mid", "jet_mid", 2, 3, K::Scalar, R::Open, T::Text, true, false, jetMid, nullptr},
    {"Len", "jet_len", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetLen, nullptr},
    {"InStr", "jet_instr", 2, 4, K::Scalar, R::Open, T::Text, false, false, jetInStr, nullptr},
    {"InStrRev", "jet_instrrev", 2, 4, K::Scalar, R::Open, T::Text, false, false, jetInStrRev, nullptr},
    {"Trim", "jet_trim", 1, 1, K::Scalar, R::Open, T::Text, true, false, jetTrim, nullptr},
    {"LTrim", "jet_ltrim", 1, 1, K::Scalar, R::Open, T::Text, true, false, jetLTrim, nullptr},
    {"RTrim", "jet_rtrim", 1, 1, K::Scalar, R::Open, T::Text, true, false, jetRTrim, nullptr},
    {"UCase", "jet_ucase", 1, 1, K::Scalar, R::Open, T::Text, true, false, jetUCase, nullptr},
    {"LCase", "jet_lcase", 1, 1, K::Scalar, R::Open, T::Text, true, false, jetLCase, nullptr},
    {"Replace", "jet_replace", 3, 3, K::Scalar, R::Open, T::Text, true, false, jetReplace, nullptr},
    {"Space", "jet_space", 1, 1, K::Scalar, R::Open, T::Text, true, false, jetSpace, nullptr},
    {"String", "jet_string", 2, 2, K::Scalar, R::Open, T::Text, true, false, jetString, nullptr},
    {"Chr", "jet_chr", 1, 1, K::Scalar, R::Open, T::Text, true, false, jetChr, nullptr},
    {"Asc", "jet_asc", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetAsc, nullptr},
    {"StrComp", "jet_strcomp", 2, 3, K::Scalar, R::Open, T::Text, false, false, jetStrComp, nullptr},
    {"StrConv", "jet_strconv", 2, 3, K::Scalar, R::Open, T::Text, true, false, jetStrConv, nullptr},
    {"Str", "jet_str", 1, 1, K::Scalar, R::Open, T::Text, true, false, jetStr, nullptr},
    {"Format", "jet_format", 1, 2, K::Scalar, R::Open, T::Text, true, false, jetFormat, nullptr},

    // Numbers and conversions.
    {"Val", "jet_val", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetVal, nullptr},
    {"CStr", "jet_cstr", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetCStr, nullptr},
    {"CInt", "jet_cint", 1, 1, K::Scalar, R::Fixed, T::Integer, false, false, jetCInt, nullptr},
    {"CLng", "jet_clng", 1, 1, K::Scalar, R::Fixed, T::Long, false, false, jetCLng, nullptr},
    {"CDbl", "jet_cdbl", 1, 1, K::Scalar, R::Fixed, T::Double, false, false, jetCDbl, nullptr},
    {"CSng", "jet_csng", 1, 1, K::Scalar, R::Fixed, T::Single, false, false, jetCDbl, nullptr},
    {"CCur", "jet_ccur", 1, 1, K::Scalar, R::Fixed, T::Currency, false, false, jetCCur, nullptr},
    {"CBool", "jet_cbool", 1, 1, K::Scalar, R::Fixed, T::Boolean, false, false, jetCBool, nullptr},
    {"Int", "jet_int", 1, 1, K::Scalar, R::KeepsDateOrCurrency, T::Text, false, false, jetInt, nullptr},
    {"Fix", "jet_fix", 1, 1, K::Scalar, R::KeepsDateOrCurrency, T::Text, false, false, jetFix, nullptr},
    {"Abs", "jet_abs", 1, 1, K::Scalar, R::KeepsCurrency, T::Text, false, false, jetAbs, nullptr},
    {"Round", "jet_round", 1, 2, K::Scalar, R::KeepsCurrency, T::Text, false, false, jetRound, nullptr},
    {"Sgn", "jet_sgn", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetSgn, nullptr},
    {"Sqr", "jet_sqr", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetSqr, nullptr},
    {"Exp", "jet_exp", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetExp, nullptr},
    {"Log", "jet_log", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetLog, nullptr},

    // Dates.
    {"CDate", "jet_cdate", 1, 1, K::Scalar, R::Fixed, T::DateTime, false, false, jetCDate, nullptr},
    {"CVDate", "jet_cvdate", 1, 1, K::Scalar, R::Fixed, T::DateTime, false, false, jetCDate, nullptr},
    {"DateValue", "jet_datevalue", 1, 1, K::Scalar, R::Fixed, T::DateTime, false, false, jetDateValue, nullptr},
    {"TimeValue", "jet_timevalue", 1, 1, K::Scalar, R::Fixed, T::DateTime, false, false, jetTimeValue, nullptr},
    {"DateSerial", "jet_dateserial", 3, 3, K::Scalar, R::Fixed, T::DateTime, false, false, jetDateSerial, nullptr},
    {"TimeSerial", "jet_timeserial", 3, 3, K::Scalar, R::Fixed, T::DateTime, false, false, jetTimeSerial, nullptr},
    {"DateAdd", "jet_dateadd", 3, 3, K::Scalar, R::Fixed, T::DateTime, false, false, jetDateAdd, nullptr},
    {"Date", "jet_date", 0, 0, K::Scalar, R::Fixed, T::DateTime, false, true, jetDate, nullptr},
    {"Now", "jet_now", 0, 0, K::Scalar, R::Fixed, T::DateTime, false, true, jetNow, nullptr},
    {"Time", "jet_time", 0, 0, K::Scalar, R::Fixed, T::DateTime, false, true, jetTime, nullptr},
    {"Year", "jet_year", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetYear, nullptr},
    {"Month", "jet_month", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetMonth, nullptr},
    {"Day", "jet_day", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetDay, nullptr},
    {"Hour", "jet_hour", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetHour, nullptr},
    {"Minute", "jet_minute", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetMinute, nullptr},
    {"Second", "jet_second", 1, 1, K::Scalar, R::Open, T::Text, false, false, jetSecond, nullptr},
    {"Weekday", "jet_weekday", 1, 2, K::Scalar, R::Open, T::Text, false, false, jetWeekday, nullptr},
    {"DatePart", "jet_datepart", 2, 4, K::Scalar, R::Open, T::Text, false, false, jetDatePart, nullptr},
    {"DateDiff", "jet_datediff", 3, 5, K::Scalar, R::Open, T::Text, false, false, jetDateDiff, nullptr},
    {"MonthName", "jet_monthname", 1, 2, K::Scalar, R::Open, T::Text, true, false, jetMonthName, nullptr},
    {"WeekdayName", "jet_weekdayname", 1, 3, K::Scalar, R::Open, T::Text, true, false, jetWeekdayName, nullptr},

    // Aggregates.
    {"Sum", "sum", 1, 1, K::SqliteAggregate, R::CurrencySum, T::Text, false, false, nullptr, nullptr},
    {"Avg", "avg", 1, 1, K::SqliteAggregate, R::Open, T::Text, false, false, nullptr, nullptr},
    {"Count", "count", 1, 1, K::SqliteAggregate, R::Open, T::Text, false, false, nullptr, nullptr},
    {"Min", "min", 1, 1, K::SqliteAggregate, R::FirstArgument, T::Text, false, false, nullptr, nullptr},
    {"Max", "max", 1, 1, K::SqliteAggregate, R::FirstArgument, T::Text, false, false, nullptr, nullptr},
    {"First", "jet_first", 1, 1, K::Aggregate, R::FirstArgument, T::Text, false, false, jetFirstStep, jetPickFinal},
    {"Last", "jet_last", 1, 1, K::Aggregate, R::FirstArgument, T::Text, false, false, jetLastStep, jetPickFinal},
    {"StDev", "jet_stdev", 1, 1, K::Aggregate, R::Open, T::Text, false, false, jetSpreadStep, jetStDevFinal},
    {"StDevP", "jet_stdevp", 1, 1, K::Aggregate, R::Open, T::Text, false, false, jetSpreadStep, jetStDevPFinal},
    {"Var", "jet_var", 1, 1, K::Aggregate, R::Open, T::Text, false, false, jetSpreadStep, jetVarFinal},
    {"VarP", "jet_varp", 1, 1, K::Aggregate, R::Open, T::Text, false, false, jetSpreadStep, jetVarPFinal},
};

// The entries a query may name, by lowercase name, $ forms included.
QHash<QString, const AccessFunction *> byName()
{
    QHash<QString, const AccessFunction *> names;
    for (const AccessFunction &f : kFunctions) {
        if (f.kind == K::Operator)
            continue;
        const QString lower = QString::fromLatin1(f.name).toLower();
        names.insert(lower, &f);
        if (f.textForm)
            names.insert(lower + QLatin1Char('$'), &f);
    }
    return names;
}

} // namespace

std::span<const AccessFunction> accessFunctions()
{
    return kFunctions;
}

const AccessFunction *findAccessFunction(QStringView lowerName)
{
    static const QHash<QString, const AccessFunction *> names = byName();
    return names.value(lowerName.toString(), nullptr);
}

} // namespace quarrow
