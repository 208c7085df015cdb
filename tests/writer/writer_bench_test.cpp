// The benchmark generator at a small scale: both readers must find every row
// and exactly the planted needles the manifest announces.

#include "benchdata.h"
#include "oracles.h"

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

TEST(WriterBench, ManifestMatchesWhatBothReadersFind)
{
    for (AccessFormat format : {AccessFormat::Jet4, AccessFormat::Ace12}) {
        // The plan pairs the design to write with a JSON manifest that gives each table's name,
        // row count and needle count, plus a top-level needle total.
        const BenchPlan plan = benchDatabase(format, 0.01);
        QTemporaryDir dir;
        const QString path = writeFixture(dir, QStringLiteral("bench.db"), plan.design);
        ASSERT_FALSE(path.isEmpty());
        const QJsonObject dump = readWithMdbReader(path);
        // An "error" key in the dump means mdb-reader could not read the file, so the table checks
        // below would be meaningless and the case stops here.
        ASSERT_FALSE(dump.contains(QStringLiteral("error")))
            << dump.value(QStringLiteral("error")).toString().toStdString();
        // Sum of the per-table needle counts, compared with the manifest's own total after the
        // loop.
        qint64 totalNeedles = 0;
        for (const QJsonValue &t : plan.manifest.value(QStringLiteral("tables")).toArray()) {
            const QString name = t.toObject().value(QStringLiteral("name")).toString();
            const qint64 rows = t.toObject().value(QStringLiteral("rows")).toInteger();
            const qint64 needles = t.toObject().value(QStringLiteral("needles")).toInteger();
            totalNeedles += needles;
            // A table with no needles would let a reader that finds nothing pass, so every table
            // must announce at least one.
            EXPECT_GT(needles, 0) << name.toStdString();
            qint64 readerNeedles = 0;
            const QJsonArray readerTable = readerRows(dump, name);
            // Counts every occurrence in every cell, so a cell holding the needle twice adds 2;
            // non-string JSON cells convert to an empty string and add nothing.
            for (const QJsonValue &row : readerTable)
                for (const QJsonValue &v : row.toArray())
                    readerNeedles += v.toString().count(kBenchNeedle);
            qint64 toolsNeedles = 0;
            const std::vector<QStringList> exported = exportTable(path, name);
            for (const QStringList &row : exported)
                for (const QString &v : row)
                    toolsNeedles += v.count(kBenchNeedle);
            EXPECT_EQ(readerTable.size(), rows) << name.toStdString();
            EXPECT_EQ(qint64(exported.size()), rows) << name.toStdString();
            EXPECT_EQ(readerNeedles, needles) << name.toStdString();
            EXPECT_EQ(toolsNeedles, needles) << name.toStdString();
        }
        // The top-level total must equal the sum over tables, so the manifest cannot announce
        // needles in a table it does not list.
        EXPECT_EQ(plan.manifest.value(QStringLiteral("needles")).toInteger(), totalNeedles);
    }
}

} // namespace
} // namespace quarrow::test
