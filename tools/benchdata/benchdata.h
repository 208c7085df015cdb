#pragma once

// Large benchmark databases: about a million rows over four tables of mixed
// types, a share of long memos and non-Latin text, and a known number of
// planted needles. Rows are generated on demand from their index, so the
// writer never holds the rows in memory.

#include "databasedesign.h"

#include <QJsonObject>
#include <QString>

namespace quarrow {

// The needle planted in the benchmark data; no generated word contains it.
inline const QString kBenchNeedle = QStringLiteral("QuarrowNeedle42");

struct BenchPlan
{
    DatabaseDesign design;
    QJsonObject manifest; // needle, per-table row counts and planted needle counts
};

// The benchmark database in `format`; `scale` 1.0 gives about 1,000,000 rows
// and 200 MB, smaller values shrink every table alike (for tests).
BenchPlan benchDatabase(AccessFormat format, double scale);

} // namespace quarrow
