#pragma once

// Building generated databases for the reader's tests.

#include "access/cursor.h"
#include "access/database.h"
#include "accesswriter.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace quarrow::test {

using TextRow = std::vector<std::optional<QString>>;

// The bytes of the database described by `design` (a test failure if the
// writer refuses it).
QByteArray buildFixture(const DatabaseDesign &design);

// Every row of table `name`, each value Null or its text form.
std::vector<TextRow> readRows(const Database &database, const QString &name);

// Ways a database file changes under a reader, each made in place (the same
// file, as a copy over it or a sync tool makes them).
enum class FileChange { Shrinks, Grows, ReplacedByDatabase, ReplacedByGarbage };
const char *toString(FileChange change);
inline constexpr FileChange kFileChanges[] = {FileChange::Shrinks, FileChange::Grows, FileChange::ReplacedByDatabase,
                                              FileChange::ReplacedByGarbage};
void changeFile(const QString &path, FileChange change);
// Dates the file's last change well in the past, so that a rewrite made in
// the same tick of the system's clock still shows in its modification time.
void backdate(const QString &path);

// `bytes` (a generated database) as if cut short after writing: table
// `table`'s page map also marks a page beyond the end of the file. A test
// failure when the table or its inline map is not found.
QByteArray withPageBeyondEnd(const QByteArray &bytes, const QString &table);

} // namespace quarrow::test
