// A file that changes while a run searches it: one failure for that file,
// naming it and the cause, and the other files' hits all delivered.

#include "fixtures.h"
#include "searchfixtures.h"

#include "access/pagefile.h"
#include "search/searchrun.h"

#include <gtest/gtest.h>

#include <atomic>

namespace quarrow {
namespace {

// Tables of about 1 MB ("Big") and 4 × 350 kB after it, so that they span
// many blocks of the reader's page cache; every 100th row holds the term.
DatabaseDesign largeDatabase(int file)
{
    DatabaseDesign database;
    database.format = AccessFormat::Jet4;
    for (int t = 0; t < 5; ++t) {
        TableDesign table{t == 0 ? QStringLiteral("Big") : QStringLiteral("Later%1").arg(t),
                          {column(QStringLiteral("Text"), ColumnType::Text), column(QStringLiteral("Notes"), ColumnType::Memo)}};
        table.generatedRows = t == 0 ? 4000 : 1500;
        table.generator = [file](qint64 n, Row &row) {
            row[0] = QStringLiteral("row %1 of file %2 %3").arg(n).arg(file).arg(QLatin1String(n % 100 == 0 ? "john" : "jim"));
            row[1] = QStringLiteral("note %1 ").arg(n).repeated(20);
        };
        database.tables.push_back(table);
    }
    return database;
}

// The change comes at the first read in the file's second quarter: while
// "Big" is read, after the catalog at the file's end, before the tables
// after "Big".
bool isChangePoint(int64_t offset, qint64 size)
{
    return offset >= size / 4 && offset < size / 2;
}

test::RecordingEvents search(const QStringList &paths, int jobs)
{
    test::RecordingEvents events;
    SearchOptions options;
    options.term = QStringLiteral("john");
    SearchRun::run(paths, [&] { return options; }, events, jobs);
    return events;
}

std::vector<test::Recorded> eventsOf(const test::RecordingEvents &events, const QString &path)
{
    std::vector<test::Recorded> found;
    for (const test::Recorded &e : events.events) {
        if ((e.kind != test::Recorded::Failed && e.a == path) || (e.kind == test::Recorded::Failed && e.b.contains(path)))
            found.push_back(e);
    }
    return found;
}

TEST(SearchFileChange, OneFailureForTheChangedFileAndAllHitsOfTheOthers)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths.append(test::writeFixture(dir, QStringLiteral("f%1.mdb").arg(i), largeDatabase(i)));
    const test::RecordingEvents unchanged = search(paths, 1);
    ASSERT_EQ(unchanged.hitRows().size(), 3u * (40u + 4u * 15u));
    ASSERT_TRUE(unchanged.failures().empty());
    const qint64 size = QFileInfo(paths[1]).size();

    for (test::FileChange change : test::kFileChanges) {
        for (int jobs : {1, 2}) {
            SCOPED_TRACE(std::string(toString(change)) + ", jobs " + std::to_string(jobs));
            test::writeFixture(dir, QStringLiteral("f1.mdb"), largeDatabase(1));
            test::backdate(paths[1]);
            std::atomic<bool> changed{false};
            PageFile::setReadHookForTesting([&](const QString &path, int64_t offset) {
                bool expected = false;
                if (path == paths[1] && isChangePoint(offset, size) && changed.compare_exchange_strong(expected, true))
                    test::changeFile(path, change);
            });
            const test::RecordingEvents events = search(paths, jobs);
            PageFile::setReadHookForTesting({});

            ASSERT_TRUE(changed);
            EXPECT_TRUE(eventsOf(events, paths[0]) == eventsOf(unchanged, paths[0]));
            EXPECT_TRUE(eventsOf(events, paths[2]) == eventsOf(unchanged, paths[2]));
            const std::vector<Failure> failures = events.failures();
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_TRUE(failures[0].description.contains(paths[1])) << failures[0].description.toStdString();
            EXPECT_TRUE(failures[0].description.contains(QStringLiteral("changed while it was being read")));
            // The hits found before the change are kept, and nothing after it.
            const auto before = eventsOf(unchanged, paths[1]);
            const auto after = eventsOf(events, paths[1]);
            ASSERT_GE(after.size(), 2u);
            EXPECT_LT(after.size() - 1, before.size());
            EXPECT_TRUE(std::equal(after.begin(), after.end() - 1, before.begin()));
        }
    }
}

} // namespace
} // namespace quarrow
