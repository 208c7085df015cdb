#pragma once

struct sqlite3;

namespace quarrow {

// Registers the collation JET on an SQLite connection: text in the order of
// Access's "General" sort order, the one Access compares, groups and sorts
// text by in queries.
//
// - Letter case is ignored: "abc" = "ABC".
// - An accented letter sorts beside its plain letter but is not equal to
//   it: "Cafe" < "Café" < "Cafes"; accents count only where the letters
//   alone tie.
// - Spaces and punctuation sort before digits, digits before letters:
//   "Ann Arbor" < "Annecy"; ASCII punctuation in Access's order
//   (space ! " # $ % & ( ) * , . / : ; ? @ [ \ ] ^ _ ` { | } ~ + < = >).
// - Hyphens, apostrophes, dashes and control characters are set apart
//   (Windows' word sort): they count only where all else ties, so "coop" <
//   "co-op" < "coopa"; an earlier one sorts first, an apostrophe before a
//   hyphen at the same place.
// - Letters of other scripts sort by ICU's root collation, after Latin.
//
// The order is total and the same for every pair, so SQLite's sorter and
// indexes may rely on it. Also registers jet_strcoll(a, b): -1, 0 or 1 as JET
// orders a and b (numbers by their text form), Null when either is Null:
// StrComp's text comparison.
//
// Call once per connection. Each connection gets a collator of its own,
// freed with the connection: any thread may use a connection, one at a time,
// as SQLite requires anyway. Should ICU fail to build the collator, nothing
// is registered and a statement that names JET fails ("no such collation
// sequence").
void registerJetCollation(sqlite3 *db);

} // namespace quarrow
