#pragma once

// Reads a DatabaseSpec from the JSON description format of mkaccess
// (see README.md in this folder).

#include "databasespec.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quarrow {

// Parses `json`. On failure returns nullopt and sets `error` to a message
// naming the place in the description (e.g. "tables[2].rows[5][1]").
std::optional<DatabaseSpec> parseDatabaseSpec(const QByteArray &json, QString *error);

} // namespace quarrow
