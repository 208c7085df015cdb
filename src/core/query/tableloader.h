#pragma once

#include "querysource.h"

#include <QString>

#include <functional>

namespace quarrow {

class Cursor;
class SqliteSession;

// Copies the rows of a table of the file, read through `cursor`, into an
// SQLite table called `name`, and returns it as a source. Only the fields
// `wanted` holds for are copied (a field no query names cannot be read by
// any); the rows are all copied, so that they still count. Numbers, dates and
// Yes/No are stored as numbers under a declared type that keeps their text
// form (resultvalues.h), everything else as its text; a multi-valued or
// attachment field also keeps its key to its values in the column
// complexKeyColumn() names. The copy is one transaction: a table that fails
// part way (a reader failure or a QueryError) leaves nothing behind; the
// session's stop check and deadline end the load as they end SQLite's work.
QuerySource loadTable(SqliteSession &session, Cursor &cursor, const QString &name,
                      const std::function<bool(const QString &field)> &wanted);

// The column of a loaded table that holds a multi-valued or attachment
// field's key to its values ("~" cannot start an Access name).
QString complexKeyColumn(const QString &field);

} // namespace quarrow
