#pragma once

#include "access/tabledef.h"

#include <QString>

#include <optional>

struct sqlite3_stmt;

namespace quarrow {

// How the values of a query's SQLite rows take their text forms: a column is
// declared with a type name that says what its numbers are (a date, a
// Currency, a Yes/No…), and each value is written as Access writes a value
// of that type.

// The SQLite type a loaded column of this Jet type is declared with; text
// columns carry the collation JET.
const char *declaredType(JetType type);

// What a column's declared type says its numbers are: DateTime, Boolean,
// Currency, Single, or Double for anything else.
JetType declaredJetType(const char *declared);

// The Jet type a column was declared with in the copy; nullopt for none.
std::optional<JetType> copiedType(const char *declared);

// The type whose text form the value in column `i` takes: its column's for a
// number (BigInt for a whole number in a Double column), Text otherwise.
JetType valueType(sqlite3_stmt *stmt, int i, JetType declared);

// Appends the text form of the value in column `i`, written as `type`.
void appendValue(sqlite3_stmt *stmt, int i, JetType type, QString &out);

} // namespace quarrow
