#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

struct sqlite3_context;
struct sqlite3_value;

namespace quarrow::jet {

// How the functions registered by registerJetFunctions() read their
// arguments and give their results, and the VBA run-time errors they raise.
// A thrown std::exception (VbaError or another) becomes the statement's
// error with its message; nothing here talks to the user.

// A VBA run-time error; its message is Access's own.
class VbaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void invalidCall();   // "Invalid procedure call or argument."
[[noreturn]] void overflow();      // "Overflow."
[[noreturn]] void typeMismatch();  // "Data type mismatch in criteria expression."
[[noreturn]] void invalidNull();   // "Invalid use of Null."
[[noreturn]] void outOfStringSpace(); // "Out of string space."

// The most UTF-16 code units a text built by a function may hold: Space,
// String, Replace, & and + refuse longer results (Out of string space)
// rather than try to allocate without bound.
constexpr qsizetype kLongestText = qsizetype(1) << 24;

bool isNull(sqlite3_value *v);
bool isText(sqlite3_value *v);

// The text form of a value: a number as Access prints it, Null as "".
QString textOf(sqlite3_value *v);

// A value as a number: text must read as a finite number (leading and
// trailing blanks allowed), else Data type mismatch; an infinity is an
// Overflow; Null is 0. The result is always finite.
double numberOf(sqlite3_value *v);

// A value as a whole number for a count, a position or a code: the number
// truncated toward zero, Overflow when it lies outside [low, high] (NaN and
// the infinities included), Invalid use of Null for Null.
int64_t wholeOf(sqlite3_value *v, int64_t low, int64_t high);

// Banker's rounding to `digits` places, as VBA rounds; the value itself
// where scaling it leaves a double's range.
double roundEven(double value, int digits);

// Text as the result; Out of string space past kLongestText.
void resultText(sqlite3_context *ctx, const QString &text);
// A number as the result: whole numbers within 9e15 as integers.
void resultNumber(sqlite3_context *ctx, double d);

} // namespace quarrow::jet
