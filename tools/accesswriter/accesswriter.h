#pragma once

// Writes Jet 4 (.mdb) and ACE (.accdb) database files from a DatabaseDesign.
//
// The file holds page 0 (header with mask, password, encoding key), page 1
// (global free map), the four Jet system tables at pages 2-5 (MSysObjects,
// MSysACEs, MSysQueries, MSysRelationships), MSysAccessStorage (with the VBA
// project when there are modules), the user tables, the catalog rows of every
// object and the usage maps. No indexes are written.

#include "databasedesign.h"

#include <QByteArray>
#include <QString>

namespace quarrow {

struct WriteResult
{
    QString error; // empty on success; otherwise names the object and the cause
    bool ok() const { return error.isEmpty(); }
};

// Builds the whole file in memory. On failure returns an empty array and
// sets `error` (if given).
QByteArray buildDatabase(const DatabaseDesign &design, QString *error = nullptr);

// Builds the file and writes it to `path` (replacing it).
WriteResult writeDatabase(const DatabaseDesign &design, const QString &path);

// The MSysObjects Id of the n-th (0-based) query of the design, as written.
qint32 queryObjectId(int index);

} // namespace quarrow
