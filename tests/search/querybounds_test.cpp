// Saved queries that never end, or take long: a stop ends them, a time limit
// ends them with a failure, and the file they are in stays searchable.

#include "searchfixtures.h"

#include "access/database.h"
#include "query/queryrunner.h"
#include "search/filesearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quarrow {
namespace {

using namespace std::chrono_literals;

class QueryBoundsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sDir = new QTemporaryDir;
        sPath = new QString(test::writeFixture(*sDir, QStringLiteral("endless.accdb"), test::endlessQueryDatabase()));
    }
    static void TearDownTestSuite()
    {
        delete sPath;
        delete sDir;
    }

    static std::vector<QueryValues> rows(QueryRunner &runner, const char *query)
    {
        std::vector<QueryValues> out;
        runner.run(QLatin1String(query), [&](const QStringList &, const QueryValues &v) { out.push_back(v); });
        return out;
    }
    static const std::vector<QueryValues> &smallRows()
    {
        static const std::vector<QueryValues> words{
            {QStringLiteral("word 0")}, {QStringLiteral("word 1")}, {QStringLiteral("word 2")}};
        return words;
    }

    // Sets a flag after a while, from another thread.
    struct Later
    {
        std::atomic<bool> &flag;
        std::thread thread;
        Later(std::atomic<bool> &f, std::chrono::milliseconds after)
            : flag(f), thread([this, after] {
                  std::this_thread::sleep_for(after);
                  flag = true;
              })
        {
        }
        ~Later() { thread.join(); }
    };

    static QTemporaryDir *sDir;
    static QString *sPath;
};

QTemporaryDir *QueryBoundsTest::sDir = nullptr;
QString *QueryBoundsTest::sPath = nullptr;

// While rows come, and while a sort reads its input before any row does.
TEST_F(QueryBoundsTest, AStopEndsAQueryAndTheFileStaysUsable)
{
    for (const char *query : {"Endless", "Sorted Endless"}) {
        SCOPED_TRACE(query);
        const auto database = Database::open(*sPath);
        QueryRunner runner(*database);
        std::atomic<bool> stop{false};
        runner.setStopCheck([&] { return stop.load(); });
        uint64_t visited = 0;
        try {
            const Later stopper(stop, 300ms);
            runner.run(QLatin1String(query), [&](const QStringList &, const QueryValues &) { ++visited; });
            ADD_FAILURE() << "ran to its end";
        } catch (const QueryInterrupted &e) {
            EXPECT_EQ(e.reason(), QueryInterrupted::Reason::Stopped);
        }
        if (QLatin1String(query) == QLatin1String("Endless"))
            EXPECT_GT(visited, 0u);
        else
            EXPECT_EQ(visited, 0u) << "a sort gives nothing before its input is read";
        stop = false;
        EXPECT_EQ(rows(runner, "Small"), smallRows());
    }
}

TEST_F(QueryBoundsTest, ATimeLimitEndsEachQueryThatRunsLongerAndNamesIt)
{
    const auto database = Database::open(*sPath);
    QueryRunner runner(*database);
    runner.setTimeLimit(300ms);
    for (const char *query : {"Endless", "Sorted Endless"}) {
        try {
            rows(runner, query);
            ADD_FAILURE() << query << " ran to its end";
        } catch (const QueryInterrupted &e) {
            EXPECT_EQ(e.reason(), QueryInterrupted::Reason::TimedOut) << query;
            EXPECT_EQ(e.description(), QStringLiteral("The query \"%1\" was stopped: it ran longer than the 0.3 seconds "
                                                      "a query may take.")
                                           .arg(QLatin1String(query)));
        }
    }
    EXPECT_EQ(rows(runner, "Small"), smallRows()) << "the clock starts again for each query";
}

// A table whose load is stopped is loaded whole when next needed.
TEST_F(QueryBoundsTest, AStoppedTableLoadLeavesNothingHalfDone)
{
    const auto database = Database::open(*sPath);
    QueryRunner runner(*database);
    std::atomic<bool> stop{true};
    runner.setStopCheck([&] { return stop.load(); });
    EXPECT_THROW(rows(runner, "Small"), QueryInterrupted);
    stop = false;
    EXPECT_EQ(rows(runner, "Small"), smallRows());
}

// One failure per query out of time, at its open when no row came, at its
// move when rows came (whose hits stay); then the file's next query.
TEST_F(QueryBoundsTest, TheQueryScopeGoesOnPastQueriesOutOfTime)
{
    SearchOptions options;
    options.regularTables = false;
    options.queries = true;
    options.term = QStringLiteral("word 2");
    options.queryTimeLimit = 300ms;
    const TermMatcher matcher(options.activeTerms(), options.caseMode());
    test::RecordingEvents events;
    searchFile(*sPath, options, matcher, events);

    const std::vector<Failure> failures = events.failures();
    ASSERT_EQ(failures.size(), 3u);
    const std::pair<const char *, int> expected[] = {
        {"Endless", SearchStep::MoveQueryRecord}, {"Sorted Endless", SearchStep::OpenQuery}, {"Big Sort", SearchStep::OpenQuery}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(failures[i].step, expected[i].second) << expected[i].first;
        EXPECT_TRUE(failures[i].description.startsWith(QStringLiteral("The query \"%1\" was stopped").arg(QLatin1String(expected[i].first))))
            << failures[i].description.toStdString();
    }
    ASSERT_FALSE(events.events.empty());
    const test::Recorded &last = events.events.back();
    EXPECT_EQ(last.kind, test::Recorded::Hit);
    EXPECT_EQ(last.b, QStringLiteral("word 2"));
    EXPECT_EQ(last.c, QStringLiteral("Small"));
    EXPECT_GT(events.hitRows().size(), 2u) << "the endless query's rows before its time ran out stay";
}

TEST_F(QueryBoundsTest, AStoppedSearchEndsWithoutAFailure)
{
    SearchOptions options;
    options.queries = true;
    options.term = QStringLiteral("word 2");
    const TermMatcher matcher(options.activeTerms(), options.caseMode());
    test::RecordingEvents events;
    std::atomic<bool> stop{false};
    {
        const Later stopper(stop, 300ms);
        searchFile(*sPath, options, matcher, events, nullptr, &stop);
    }
    EXPECT_TRUE(events.failures().empty());
    EXPECT_FALSE(events.hitRows().empty()) << "what was found before the stop stays";
}

} // namespace
} // namespace quarrow
