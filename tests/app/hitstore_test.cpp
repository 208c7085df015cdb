// The compact store of the results list: every value reads back exactly,
// through the outputs too; snapshots stay as they were taken; a cleared list
// lets its storage go.
#include "hitstore.h"
#include "output/clipboardtext.h"
#include "output/resultstext.h"
#include "resultsmodel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

// A file name that is not UTF-8: its byte kept as a lone surrogate.
const QString kEscapedPath = QStringLiteral("/b caf") + QChar(0xdce9) + QStringLiteral(".mdb");

// Rows that test the storage's edges: empty cells, texts across the end of a
// text block and longer than one, lone surrogates, many places.
std::vector<HitRow> awkwardRows()
{
    const QString lone = QString(QChar(0xd800)) + QStringLiteral("x") + QChar(0xdc01);
    const QString escaped = kEscapedPath;
    std::vector<HitRow> rows = {
        {QString(), QString(), QString(), QString(), false},
        {QStringLiteral("/a.mdb"), QStringLiteral("needle"), QStringLiteral("T"),
         QStringLiteral("F"), true},
        {QStringLiteral("/a.mdb"), lone, QStringLiteral("T"), QStringLiteral("Start line: 7"), false},
        {escaped, QString(int(HitStore::kTextBlockUnits) - 10, u'b'),
         QStringLiteral("Q"), QStringLiteral("SQL View"), true},
        {escaped, QString(int(HitStore::kTextBlockUnits) / 4 - 3, u'c'),
         QStringLiteral("Q"), QStringLiteral("SQL View"), false},
        {QStringLiteral("/a.mdb"), QStringLiteral("x\r\ny\tz"), QString(), QStringLiteral("F"),
         false},
    };
    for (int i = 0; i < 3 * int(HitStore::kRowsPerBlock) / 2; ++i) {
        rows.push_back({QStringLiteral("/f%1.mdb").arg(i % 3), QStringLiteral("text %1").arg(i),
                        QStringLiteral("T%1").arg(i % 7), QStringLiteral("F%1").arg(i % 11),
                        i % 5 == 0 && i < 20});
    }
    return rows;
}

TEST(HitStore, EveryValueReadsBackExactlyAndTheOutputsMatch)
{
    const std::vector<HitRow> rows = awkwardRows();
    ResultsModel model;
    model.append(rows);
    const HitStore &store = model.rows();
    ASSERT_EQ(store.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(store.at(i), rows[i]) << i;
    EXPECT_EQ(store.distinctFiles(),
              (QStringList{QStringLiteral("/a.mdb"), kEscapedPath,
                           QStringLiteral("/f0.mdb"), QStringLiteral("/f1.mdb"),
                           QStringLiteral("/f2.mdb")}));
    // Beside the texts: 16 bytes a row in blocks, its tick, its places, and
    // at most two text blocks part empty.
    EXPECT_LT(store.heldBytes() - store.textUnits() * 2,
              HitStore::kRowsPerBlock * 2 * 17 + 2 * HitStore::kTextBlockUnits * 2 + 100'000);

    EXPECT_EQ(BuildClipboardText(store), BuildClipboardText(rows));
    EXPECT_EQ(BuildResultsText(store), BuildResultsText(rows));
    QTemporaryDir dir;
    WriteResultsTextFile(store, dir.filePath(QStringLiteral("store.txt")));
    WriteResultsTextFile(rows, dir.filePath(QStringLiteral("rows.txt")));
    QFile a(dir.filePath(QStringLiteral("store.txt"))), b(dir.filePath(QStringLiteral("rows.txt")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST(HitStore, ASnapshotStaysAsItWasTaken)
{
    std::vector<HitRow> rows = awkwardRows();
    auto store = std::make_unique<HitStore>();
    for (size_t i = 0; i < 100; ++i)
        store->append(rows[i]);
    const std::shared_ptr<const HitStore> snapshot = store->snapshot();
    for (size_t i = 100; i < rows.size(); ++i)
        store->append(rows[i]);
    store->setTicked(1, false);
    store.reset();
    ASSERT_EQ(snapshot->size(), 100u);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(snapshot->at(i), rows[i]) << i;
}

TEST(HitStore, ClearingTheListLetsItsStorageGo)
{
    ResultsModel model;
    model.append(awkwardRows());
    EXPECT_GT(model.rows().heldBytes(), HitStore::kTextBlockUnits * 2);
    model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.rows().heldBytes(), 0u);
    EXPECT_EQ(model.rows().textUnits(), 0u);
    // The list fills again from nothing.
    model.append({{QStringLiteral("/z.mdb"), QStringLiteral("z"), QString(), QString()}});
    EXPECT_EQ(model.rows().at(0),
              (HitRow{QStringLiteral("/z.mdb"), QStringLiteral("z"), QString(), QString()}));
}

} // namespace
} // namespace quarrow
