#pragma once

namespace quarrow {

// The Attribute codes of MSysQueries rows: what part of a saved query a row
// holds.
namespace Attr {
constexpr int Type = 1;           // Flag: the query's kind
constexpr int Parameter = 2;      // Name1: a PARAMETERS entry, Flag: its type
constexpr int Options = 3;        // Flag: Option bits, Name1: the TOP value
constexpr int ExternalSource = 4; // Name1: the database of IN '…', Expression: its type
constexpr int Table = 5;          // Name1: a FROM table (empty: Expression is a derived table), Name2: its alias
constexpr int Column = 6;         // Expression: an output column, Name1: its alias
constexpr int Join = 7;           // Name1 JOIN Name2 ON Expression, Flag: JoinType
constexpr int Where = 8;
constexpr int GroupBy = 9;
constexpr int Having = 10;
constexpr int OrderBy = 11;       // Name1 "D": descending
} // namespace Attr

// The Flag bits of the Options row.
namespace Option {
constexpr int SelectAll = 0x01; // "SELECT *"
constexpr int Distinct = 0x02;  // in a union: UNION rather than UNION ALL
constexpr int OwnerAccess = 0x04;
constexpr int DistinctRow = 0x08;
constexpr int Top = 0x10;
constexpr int Percent = 0x20;
} // namespace Option

// The Flag of a Join row.
namespace JoinType {
constexpr int Inner = 1;
constexpr int Left = 2;
constexpr int Right = 3;
} // namespace JoinType

// The Flag of a crosstab's Column and GroupBy rows.
namespace CrosstabRole {
constexpr int Value = 0;      // the TRANSFORM aggregate
constexpr int Pivot = 1;      // the PIVOT expression (its GroupBy row is not printed)
constexpr int RowHeading = 2;
} // namespace CrosstabRole

// The Flag of an append query's Column row that is a VALUES item.
constexpr int kValuesItem = 0x8000;

} // namespace quarrow
