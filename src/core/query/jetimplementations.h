#pragma once

struct sqlite3_context;
struct sqlite3_value;

namespace quarrow::jet {

// The implementations the table of accessFunctions() points to, one per
// SQLite function jet_<name>, grouped by the file that holds them. Each is
// called with an argument count within its entry's bounds and may read that
// many arguments; a VBA error it raises is thrown (see jetvalues.h). Dates
// are numbers of days since 12/30/1899 whose fraction is the time of day,
// also before that day (-1.25 is 12/29/1899 6:00 AM); truth is -1.
#define QUARROW_JET_SCALAR(name) void name(sqlite3_context *ctx, int argc, sqlite3_value **argv)

// operatorfunctions.cpp: the operators and tests the translation calls.
QUARROW_JET_SCALAR(jetLike);   // Like with Access's wildcards * ? # [a-z] [!a-z]; 1, 0 or Null
QUARROW_JET_SCALAR(jetConcat); // &: Null as ""
QUARROW_JET_SCALAR(jetAdd);    // +: Null gives Null; two texts are joined
QUARROW_JET_SCALAR(jetDiv);    // /
QUARROW_JET_SCALAR(jetIntDiv); // \ on whole numbers
QUARROW_JET_SCALAR(jetMod);    // Mod on whole numbers
QUARROW_JET_SCALAR(jetPow);    // ^
QUARROW_JET_SCALAR(jetTruth);  // a value as an SQLite truth: 1 unless Null or 0
QUARROW_JET_SCALAR(jetNz);
QUARROW_JET_SCALAR(jetIsNull);
QUARROW_JET_SCALAR(jetIIf);
QUARROW_JET_SCALAR(jetSwitch);
QUARROW_JET_SCALAR(jetChoose);

// textfunctions.cpp
QUARROW_JET_SCALAR(jetLeft);
QUARROW_JET_SCALAR(jetRight);
QUARROW_JET_SCALAR(jetMid);
QUARROW_JET_SCALAR(jetLen);
QUARROW_JET_SCALAR(jetInStr);
QUARROW_JET_SCALAR(jetInStrRev);
QUARROW_JET_SCALAR(jetTrim);
QUARROW_JET_SCALAR(jetLTrim);
QUARROW_JET_SCALAR(jetRTrim);
QUARROW_JET_SCALAR(jetUCase);
QUARROW_JET_SCALAR(jetLCase);
QUARROW_JET_SCALAR(jetReplace);
QUARROW_JET_SCALAR(jetSpace);
QUARROW_JET_SCALAR(jetString);
QUARROW_JET_SCALAR(jetChr);
QUARROW_JET_SCALAR(jetAsc);
QUARROW_JET_SCALAR(jetStrComp);
QUARROW_JET_SCALAR(jetStrConv);
QUARROW_JET_SCALAR(jetCStr);

// numberfunctions.cpp: numbers and conversions.
QUARROW_JET_SCALAR(jetVal);
QUARROW_JET_SCALAR(jetStr);
QUARROW_JET_SCALAR(jetCInt);
QUARROW_JET_SCALAR(jetCLng);
QUARROW_JET_SCALAR(jetCDbl); // CDbl and CSng
QUARROW_JET_SCALAR(jetCCur);
QUARROW_JET_SCALAR(jetCBool);
QUARROW_JET_SCALAR(jetInt);
QUARROW_JET_SCALAR(jetFix);
QUARROW_JET_SCALAR(jetAbs);
QUARROW_JET_SCALAR(jetSgn);
QUARROW_JET_SCALAR(jetSqr);
QUARROW_JET_SCALAR(jetExp);
QUARROW_JET_SCALAR(jetLog);
QUARROW_JET_SCALAR(jetRound);
QUARROW_JET_SCALAR(jetIsNumeric);

// datefunctions.cpp
QUARROW_JET_SCALAR(jetCDate); // CDate and CVDate
QUARROW_JET_SCALAR(jetYear);
QUARROW_JET_SCALAR(jetMonth);
QUARROW_JET_SCALAR(jetDay);
QUARROW_JET_SCALAR(jetHour);
QUARROW_JET_SCALAR(jetMinute);
QUARROW_JET_SCALAR(jetSecond);
QUARROW_JET_SCALAR(jetWeekday);
QUARROW_JET_SCALAR(jetDateSerial);
QUARROW_JET_SCALAR(jetTimeSerial);
QUARROW_JET_SCALAR(jetDateValue);
QUARROW_JET_SCALAR(jetTimeValue);
QUARROW_JET_SCALAR(jetDate);
QUARROW_JET_SCALAR(jetNow);
QUARROW_JET_SCALAR(jetTime);
QUARROW_JET_SCALAR(jetDatePart);
QUARROW_JET_SCALAR(jetDateAdd);
QUARROW_JET_SCALAR(jetDateDiff);
QUARROW_JET_SCALAR(jetMonthName);
QUARROW_JET_SCALAR(jetWeekdayName);
QUARROW_JET_SCALAR(jetIsDate);

// formatfunction.cpp
QUARROW_JET_SCALAR(jetFormat);

// aggregatefunctions.cpp: steps, then ends. Var, VarP, StDev and StDevP
// leave Nulls out and give Null for fewer than two values (one for the
// population's); First and Last give the first or last row's value as the
// rows come, Null included.
QUARROW_JET_SCALAR(jetSpreadStep);
void jetVarFinal(sqlite3_context *ctx);
void jetVarPFinal(sqlite3_context *ctx);
void jetStDevFinal(sqlite3_context *ctx);
void jetStDevPFinal(sqlite3_context *ctx);
QUARROW_JET_SCALAR(jetFirstStep);
QUARROW_JET_SCALAR(jetLastStep);
void jetPickFinal(sqlite3_context *ctx);

#undef QUARROW_JET_SCALAR

} // namespace quarrow::jet
