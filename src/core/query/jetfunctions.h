#pragma once

struct sqlite3;

namespace quarrow {

// Registers on an SQLite connection what translated Access expressions call:
// the collation JET and jet_strcoll (registerJetCollation()), and every
// function of accessFunctions() that SQLite lacks: jet_like (Access's
// wildcards * ? # [a-z] [!a-z]), jet_concat (&), jet_add (+), jet_div,
// jet_intdiv, jet_mod, jet_pow, jet_truth, jet_<name> for the VBA functions
// that translateAccessExpression() accepts, and the aggregates jet_first,
// jet_last (the first or last row's value as the rows come, Null included),
// jet_stdev, jet_var (Null for fewer than two values), jet_stdevp and
// jet_varp (Nulls left out). Dates are numbers of days since 12/30/1899
// whose fraction is the time of day, also before that day (-1.25 is
// 12/29/1899 6:00 AM); truth is -1.
//
// A call with an argument count outside the function's bounds fails the
// statement ("Wrong number of arguments used with function Left: 0 given,
// it takes 2."), and so does a VBA run-time error (Invalid procedure call
// or argument, Overflow, Invalid use of Null, Out of string space for a
// text longer than 2^24 characters, Data type mismatch…); no argument is
// read that the call does not have.
void registerJetFunctions(sqlite3 *db);

} // namespace quarrow
