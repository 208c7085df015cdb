#pragma once

// Reads a DatabaseDesign from the JSON description format of mkaccess
// (see README.md in this folder).

#include "databasedesign.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quarrow {

// Parses `json`. On failure returns nullopt and sets `error` to a message
// naming the place in the description (e.g. "tables[2].rows[5][1]").
std::optional<DatabaseDesign> parseDatabaseDesign(const QByteArray &json, QString *error);

} // namespace quarrow
