#pragma once

#include "databasedesign.h"

#include <QTemporaryDir>

namespace quarrow::test {

// Small related tables for saved queries to read: Customers, Orders,
// Order Details, Shippers, Products, Suppliers.
DatabaseDesign salesDatabase(AccessFormat format = AccessFormat::Jet4);

QueryDesign queryDesign(const char *name, QueryDesign::Kind kind);

// Writes the design into the folder; returns the file's path.
QString writeDesign(const QTemporaryDir &dir, const QString &name, const DatabaseDesign &design);

} // namespace quarrow::test
