#pragma once

struct sqlite3;

namespace quarrow {

// Registers on an SQLite connection what translated Access expressions call:
// the collation JET (text compared without regard to case), jet_like
// (Access's wildcards * ? # [a-z] [!a-z]), jet_concat (&), jet_add (+),
// jet_div, jet_intdiv, jet_mod, jet_pow, jet_truth, and jet_<name> for the
// VBA functions that translateAccessExpression() accepts. Dates are numbers
// of days since 12/30/1899, truth is -1.
void registerJetFunctions(sqlite3 *db);

} // namespace quarrow
