#pragma once

// Runs the two independent readers that judge the writer: mdb-reader (npm,
// through tests/oracle/dump.mjs) and mdbtools (mdb-export, mdb-tables,
// mdb-queries, mdb-ver).

#include "databasedesign.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>
#include <vector>

#include "printers.h"

QT_BEGIN_NAMESPACE
// Readable QJsonValue in test failure messages (QString's is in printers.h).
void PrintTo(const QJsonValue &value, std::ostream *os);
QT_END_NAMESPACE

namespace quarrow::test {

// The marker mdb-export prints for NULL in exportTable().
inline const QString kNull = QStringLiteral("NULL!");

struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `args` (60 s limit); exitCode -1 when it could not run.
ToolRun runTool(const QString &program, const QStringList &args);

// mdb-reader's view of `file`: {"tables": {...}, "names": {...}, "password": ...}
// or {"error": ...}. `args` as dump.mjs takes them (--system, --password PW).
QJsonObject readWithMdbReader(const QString &file, const QStringList &args = {});

// The rows of `table` through mdb-export, one string per cell, kNull for NULL;
// binary as hex, dates as "YYYY-MM-DD HH:MM:SS".
std::vector<QStringList> exportTable(const QString &file, const QString &table);

// Writes `design` into `dir` as `name` and returns the path; fails the test
// (ADD_FAILURE) and returns an empty string when the writer refuses.
QString writeFixture(const QTemporaryDir &dir, const QString &name, const DatabaseDesign &design);

// The rows of mdb-reader's table dump as arrays of values.
QJsonArray readerRows(const QJsonObject &dump, const QString &table);

} // namespace quarrow::test
