#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace quarrow {

// Reading pieces of Access SQL text as MSysQueries stores them, without a
// full parse: literals ("…", '…', #…#) and bracketed names are stepped over
// whole, parentheses nest.

// "[Name]" without its brackets; any other text as it is.
QString unbracketed(const QString &name);

// When a quoted text, a #date# or a [name] starts at `at`: the position of
// its closing character, or -1 when it never closes. Otherwise `at` itself.
qsizetype skipLiteral(const QString &text, qsizetype at);

// Adds the names a piece of Access SQL mentions (bracketed or bare,
// lowercased) to `names`, and sets `star` when it selects all fields of a
// source ("*" or "x.*" as a select item, not a multiplication or Count(*)).
// False when the text cannot be read to its end: then anything may be read.
bool collectNames(const QString &text, QSet<QString> &names, bool &star);

// Where each top-level keyword of `words` starts in a SELECT text (outside
// literals and parentheses), in text order.
std::vector<std::pair<qsizetype, QString>> topLevelKeywords(const QString &text, const QStringList &words);

// Where a join's ON condition that starts at `at` ends: at the next JOIN
// word or the ")" that closes its group, else at the end of the text.
qsizetype joinConditionEnd(const QString &text, qsizetype at);

// The text split at its top-level commas, each item trimmed.
QStringList topLevelItems(const QString &text);

// The expression with its standalone names replaced: [Name] or Name, neither
// qualified (a "." or "!" before or after) nor a function's name nor an
// operator word. `replace` gives the new text, or a null string to keep the
// name.
QString replaceStandaloneNames(const QString &expression, const std::function<QString(const QString &)> &replace);

// An output column's expression with the aliases of the other output
// columns it names replaced by their expressions, in parentheses, as Access
// resolves them ("[Price]*[Qty] AS Total, [Total]*0.2 AS Tax"). `aliases`
// maps each lowercased alias to its expression; `fields` holds the sources'
// lowercased field names: such a name stays the field, except in the
// expression its own alias names ("Sum([Amount]) AS Amount"), which Access
// calls circular: a QueryError. `chain` holds the lowercased aliases being
// resolved, the column's own first.
QString withAliasesResolved(const QString &expression, const std::map<QString, QString> &aliases,
                            const QSet<QString> &fields, QStringList &chain);

// Whether an expression calls an aggregate function outside its subqueries.
bool callsAggregate(const QString &expression);

// Where the group opened at `at` by "(" or "[" closes (brackets nest, for
// Access's "[SELECT [Name] FROM t]. AS x"), or -1.
qsizetype groupEnd(const QString &text, qsizetype at);

// Whether a derived table, "(SELECT" or "[SELECT", starts at `at`.
bool startsDerivedTable(const QString &text, qsizetype at);

// A derived table's SELECT as stored: bare, in parentheses, or as Access
// 97 to 2003 write it, "[SELECT …]." .
QString derivedTableSelect(const QString &stored);

// The sources (by the name the query uses for them, lowercased) whose fields
// an expression reads: qualified names, and bare names found in one
// source's columns. `sources` holds each source's name and columns.
QSet<QString> sourcesRead(const QString &expression, const std::vector<std::pair<QString, QStringList>> &sources);

// A field reference, whole: "Table.Field", "[Table].[Field]", "[Field]" or
// "Field"; captures the table (may be empty) and the field.
const QRegularExpression &fieldReference();

// An aggregate of a field reference, whole ("Sum([Amount])"); captures the
// function, the reference and the field.
const QRegularExpression &aggregateOfField();

// Table.Field.Part or Field.Part anywhere in an expression: a part of a
// multi-valued or attachment field's values (Value; FileName, FileType,
// FileData…); captures the table (may be empty), the field and the part.
const QRegularExpression &complexPart();

} // namespace quarrow
