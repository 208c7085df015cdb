#include "searchfixtures.h"

#include "search/searchrun.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

class SearchRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Files of different sizes, so that parallel workers finish out of order,
        // and a broken one in the middle.
        for (int i = 0; i < 8; ++i) {
            DatabaseDesign database = test::ordersDatabase();
            TableDesign big;
            big.name = QStringLiteral("Big");
            big.columns = {{QStringLiteral("Text"), ColumnType::Text}};
            big.generatedRows = i % 2 ? 20000 : 10;
            big.generator = [i](qint64 n, Row &row) {
                row[0] = QStringLiteral("row %1 of file %2 john").arg(n).arg(i);
            };
            database.tables.push_back(big);
            paths.append(test::writeFixture(dir, QStringLiteral("f%1.mdb").arg(i), database));
        }
        paths.insert(3, dir.filePath(QStringLiteral("missing.mdb")));
    }

    test::RecordingEvents run(int jobs, const std::atomic<bool> *stop = nullptr,
                              SearchSink *extra = nullptr)
    {
        test::RecordingEvents events;
        SearchOptions options;
        options.term = QStringLiteral("john");
        SearchRun::run(
            paths, [&] { return options; }, events, jobs, stop);
        return events;
    }

    QTemporaryDir dir;
    QStringList paths;
};

TEST_F(SearchRunTest, ParallelRunDeliversExactlyTheSerialOrder)
{
    const auto serial = run(1);
    const auto parallel = run(4);
    ASSERT_GT(serial.hitRows().size(), 40000u);
    EXPECT_EQ(serial.failures().size(), 1u + 2u * 8u) << "the missing file, and 200/202 per file";
    EXPECT_TRUE(serial.events == parallel.events);

    // Progress comes first for each file, in list order.
    std::vector<int> started;
    for (const auto &e : serial.events) {
        if (e.kind == test::Recorded::Started)
            started.push_back(e.b.toInt());
    }
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// Stops the run as soon as the given file starts: that file is searched to
// the end, no later file is.
class StoppingSink : public test::RecordingEvents
{
public:
    StoppingSink(std::atomic<bool> &stop, int at) : mStop(stop), mAt(at) {}
    void fileStarted(int index, int count, const QString &path) override
    {
        RecordingEvents::fileStarted(index, count, path);
        if (index == mAt)
            mStop = true;
    }

private:
    std::atomic<bool> &mStop;
    int mAt;
};

TEST_F(SearchRunTest, StopIsHonouredBeforeTheNextFile)
{
    const auto full = run(1);
    for (int jobs : {1, 3}) {
        std::atomic<bool> stop{false};
        StoppingSink sink(stop, 2);
        SearchOptions options;
        options.term = QStringLiteral("john");
        SearchRun::run(
            paths, [&] { return options; }, sink, jobs, &stop);
        // Everything up to the end of file 2 (the start of file 3 is not delivered).
        std::vector<test::Recorded> expected;
        for (const auto &e : full.events) {
            if (e.kind == test::Recorded::Started && e.b == QStringLiteral("3"))
                break;
            expected.push_back(e);
        }
        EXPECT_TRUE(sink.events == expected) << "jobs " << jobs;
    }
}

// Throws when the n-th hit row arrives, as a front end that runs out of
// memory appending rows would.
struct SinkFault
{
};

class ThrowingSink : public test::RecordingEvents
{
public:
    explicit ThrowingSink(size_t at) : mAt(at) {}
    void hits(std::vector<HitRow> rows) override
    {
        for (HitRow &row : rows) {
            if (++mRows == mAt)
                throw SinkFault();
            RecordingEvents::hits({std::move(row)});
        }
    }

private:
    size_t mAt;
    size_t mRows = 0;
};

TEST_F(SearchRunTest, AThrowingSinkEndsTheRunAndTheExceptionReachesTheCaller)
{
    const auto full = run(1);
    // The first hit, one in the middle of the run, and the last one.
    const size_t total = full.hitRows().size();
    for (size_t at : {size_t(1), size_t(25000), total}) {
        for (int jobs : {1, 4}) {
            ThrowingSink sink(at);
            SearchOptions options;
            options.term = QStringLiteral("john");
            EXPECT_THROW(SearchRun::run(
                             paths, [&] { return options; }, sink, jobs),
                         SinkFault)
                << "hit " << at << ", jobs " << jobs;
            // Everything before the failing row, and nothing after it.
            std::vector<test::Recorded> expected;
            size_t rows = 0;
            for (const auto &e : full.events) {
                if (e.kind == test::Recorded::Hit && ++rows == at)
                    break;
                expected.push_back(e);
            }
            EXPECT_TRUE(sink.events == expected) << "hit " << at << ", jobs " << jobs;
        }
    }
}

// At each file's turn the sink may want other options (the file is searched
// again with them) or none (the file gives nothing).
class ChoosingSink : public test::RecordingEvents
{
public:
    std::optional<SearchOptions> optionsAtTurn(int index,
                                               const SearchOptions &searchedWith) override
    {
        if (index == 1) {
            SearchOptions other = searchedWith;
            other.term = QStringLiteral("ORDER");
            return other;
        }
        if (index == 2)
            return std::nullopt;
        return searchedWith;
    }
};

TEST_F(SearchRunTest, TheSinkChoosesTheOptionsAtEachTurn)
{
    SearchOptions john;
    john.term = QStringLiteral("john");
    SearchOptions order = john;
    order.term = QStringLiteral("ORDER");
    std::vector<test::Recorded> expected;
    for (int i = 0; i < paths.size(); ++i) {
        test::RecordingEvents one;
        SearchRun::run(
            {paths[i]}, [&] { return i == 1 ? order : john; }, one, 1);
        for (test::Recorded e : one.events) {
            if (e.kind == test::Recorded::Started) {
                e.b = QString::number(i);
                e.c = QString::number(paths.size());
            } else if (i == 2) {
                continue;
            }
            expected.push_back(e);
        }
    }
    for (int jobs : {1, 4}) {
        ChoosingSink sink;
        SearchRun::run(
            paths, [&] { return john; }, sink, jobs);
        EXPECT_TRUE(sink.events == expected) << "jobs " << jobs;
    }
}

} // namespace
} // namespace quarrow
