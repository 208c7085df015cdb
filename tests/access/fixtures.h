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



} // namespace quarrow::test
