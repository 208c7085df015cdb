#include "searchfixtures.h"

#include "search/searchcontroller.h"
#include "search/searchrun.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace quarrow {
namespace {

// Files whose table "Words" holds rows "alpha …" and "beta …" side by side,
// so that the term decides which rows a file gives.
class SearchControllerTest : public ::testing::Test
{
protected:
    QString wordsFile(const QString &name, int rows)
    {
        TableDesign words;
        words.name = QStringLiteral("Words");
        words.columns = {column("A", ColumnType::Text), column("B", ColumnType::Text)};
        words.generatedRows = rows;
        words.generator = [name](qint64 n, Row &row) {
            row[0] = QStringLiteral("alpha %1 %2").arg(name).arg(n);
            row[1] = QStringLiteral("beta %1 %2").arg(name).arg(n);
        };
        return test::writeFixture(dir, name, oneTable(AccessFormat::Jet4, words));
    }

    static SearchOptions termOptions(const QString &term)
    {
        SearchOptions options;
        options.term = term;
        return options;
    }

    // What a serial run over the files gives, file by file with its own options.
    std::vector<test::Recorded> serial(const QStringList &paths,
                                       const std::vector<SearchOptions> &perFile)
    {
        test::RecordingEvents events;
        for (int i = 0; i < paths.size(); ++i) {
            test::RecordingEvents one;
            SearchRun::run(
                {paths[i]}, [&] { return perFile[i]; }, one, 1);
            for (test::Recorded e : one.events) {
                if (e.kind == test::Recorded::Started) {
                    e.b = QString::number(i);
                    e.c = QString::number(paths.size());
                }
                events.events.push_back(e);
            }
        }
        return events.events;
    }

    // Records every signal of the controller as the sink of a serial run would.
    void record(SearchController &c)
    {
        QObject::connect(&c, &SearchController::fileStarted, &c,
                         [this](quint64 run, int index, int count, const QString &path) {
                             runs.insert(run);
                             recorded.fileStarted(index, count, path);
                         });
        QObject::connect(&c, &SearchController::hitsFound, &c,
                         [this](quint64 run, const std::vector<HitRow> &rows) {
                             runs.insert(run);
                             recorded.hits(rows);
                         });
        QObject::connect(&c, &SearchController::failed, &c, [this](quint64 run, const Failure &f) {
            runs.insert(run);
            recorded.failure(f);
        });
        QObject::connect(&c, &SearchController::finished, &c, [this](quint64 run, bool stopped) {
            runs.insert(run);
            ends.push_back(stopped);
        });
    }

    void waitForEnd(SearchController &c)
    {
        QSignalSpy finished(&c, &SearchController::finished);
        ASSERT_TRUE(!c.isRunning() || finished.wait(60000)) << "the run did not end";
    }

    QTemporaryDir dir;
    test::RecordingEvents recorded;
    std::set<quint64> runs;
    std::vector<bool> ends;
};

TEST_F(SearchControllerTest, DeliversWhatASerialRunGivesInOrder)
{
    const QStringList paths = {
        wordsFile(QStringLiteral("a.mdb"), 3000), dir.filePath(QStringLiteral("missing.mdb")),
        wordsFile(QStringLiteral("b.mdb"), 10), wordsFile(QStringLiteral("c.mdb"), 2000)};
    SearchController c;
    record(c);
    const quint64 id = c.start(
        paths, [] { return termOptions(QStringLiteral("alpha")); }, 3);
    EXPECT_TRUE(c.isRunning());
    waitForEnd(c);
    EXPECT_FALSE(c.isRunning());
    const SearchOptions alpha = termOptions(QStringLiteral("alpha"));
    EXPECT_TRUE(recorded.events == serial(paths, {alpha, alpha, alpha, alpha}));
    EXPECT_EQ(recorded.hitRows().size(), 5010u);
    ASSERT_EQ(recorded.failures().size(), 1u);
    EXPECT_EQ(recorded.failures()[0].step, 158);
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_EQ(runs, std::set<quint64>{id});
}

// More rows than the workers may get ahead by: they wait for the UI thread,
// and nothing is lost or reordered.
TEST_F(SearchControllerTest, ManyRowsArriveWholeAndInOrder)
{
    const QStringList paths = {wordsFile(QStringLiteral("big.mdb"), 150000),
                               wordsFile(QStringLiteral("small.mdb"), 5)};
    SearchController c;
    record(c);
    c.start(
        paths, [] { return termOptions(QStringLiteral("a")); }, 2);
    waitForEnd(c);
    const SearchOptions a = termOptions(QStringLiteral("a"));
    EXPECT_EQ(recorded.hitRows().size(), 2u * 150005u);
    EXPECT_TRUE(recorded.events == serial(paths, {a, a}));
}

// The options the source gives at a file's turn are the ones its rows come
// from, although the workers searched the later files ahead with the options
// of an earlier turn.
TEST_F(SearchControllerTest, EachFileGivesTheRowsOfTheOptionsAtItsTurn)
{
    QStringList paths;
    for (int i = 0; i < 5; ++i)
        paths.append(wordsFile(QStringLiteral("f%1.mdb").arg(i), 400 * (i + 1)));
    // The term changes at the turns of files 1 and 3; file 3 also changes the
    // case mode, under which "ALPHA" still finds "alpha".
    const std::map<int, SearchOptions> changes = {
        {1, termOptions(QStringLiteral("beta"))},
        {3, termOptions(QStringLiteral("ALPHA"))},
    };
    SearchOptions current = termOptions(QStringLiteral("alpha"));
    SearchController c;
    record(c);
    std::vector<SearchOptions> taken;
    QObject::connect(&c, &SearchController::fileStarted, &c,
                     [&](quint64, int index, int, const QString &) {
                         if (changes.count(index))
                             current = changes.at(index);
                     });
    QObject::connect(&c, &SearchController::optionsTaken, &c,
                     [&](quint64, int, const SearchOptions &o) { taken.push_back(o); });
    // Changes made while a file's rows arrive do not touch that file.
    QObject::connect(&c, &SearchController::hitsFound, &c,
                     [&](quint64, const std::vector<HitRow> &) {
                         current.regularTables = !current.regularTables;
                         current.regularTables = !current.regularTables;
                     });
    c.start(
        paths, [&] { return current; }, 4);
    waitForEnd(c);

    const SearchOptions alpha = termOptions(QStringLiteral("alpha"));
    const SearchOptions beta = termOptions(QStringLiteral("beta"));
    const SearchOptions upper = termOptions(QStringLiteral("ALPHA"));
    const std::vector<SearchOptions> expected = {alpha, beta, beta, upper, upper};
    EXPECT_TRUE(taken == expected);
    EXPECT_TRUE(recorded.events == serial(paths, expected));
    // Spot check: file 1 has only beta rows.
    for (const HitRow &row : recorded.hitRows()) {
        if (row.file == paths[1]) {
            ASSERT_TRUE(row.text.startsWith(QLatin1String("beta"))) << row.text.toStdString();
        }
    }
}

TEST_F(SearchControllerTest, StopAtAFilesTurnFinishesThatFileOnly)
{
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths.append(wordsFile(QStringLiteral("s%1.mdb").arg(i), 3000));
    SearchController c;
    record(c);
    QObject::connect(&c, &SearchController::fileStarted, &c,
                     [&](quint64, int index, int, const QString &) {
                         if (index == 1)
                             c.stop();
                     });
    c.start(
        paths, [] { return termOptions(QStringLiteral("beta")); }, 3);
    waitForEnd(c);
    const SearchOptions beta = termOptions(QStringLiteral("beta"));
    std::vector<test::Recorded> expected = serial(paths, {beta, beta, beta});
    expected.erase(std::find_if(expected.begin(), expected.end(),
                                [](const test::Recorded &e) {
                                    return e.kind == test::Recorded::Started &&
                                           e.b == QStringLiteral("2");
                                }),
                   expected.end());
    EXPECT_TRUE(recorded.events == expected);
    EXPECT_EQ(recorded.hitRows().size(), 6000u);
    EXPECT_EQ(ends, std::vector<bool>{true});
}

// A saved query that never ends: a stop ends it and the run, with nothing
// reported for the interruption; no later file starts.
TEST_F(SearchControllerTest, StopEndsAQueryThatNeverEnds)
{
    const QStringList paths = {test::writeFixture(dir, QStringLiteral("endless.accdb"), test::endlessQueryDatabase()),
                               wordsFile(QStringLiteral("after.mdb"), 10)};
    SearchController c;
    record(c);
    QElapsedTimer sinceStop;
    QObject::connect(&c, &SearchController::fileStarted, &c, [&](quint64, int index, int, const QString &) {
        if (index == 0) {
            QTimer::singleShot(500, &c, [&] {
                sinceStop.start();
                c.stop();
            });
        }
    });
    SearchOptions options = termOptions(QStringLiteral("word 2"));
    options.queries = true;
    c.start(
        paths, [options] { return options; }, 2);
    waitForEnd(c);
    std::printf("the run ended %lld ms after the stop\n", static_cast<long long>(sinceStop.elapsed()));
    EXPECT_EQ(ends, std::vector<bool>{true});
    EXPECT_TRUE(recorded.failures().empty());
    EXPECT_FALSE(recorded.hitRows().empty()) << "the table's rows and the query's rows before the stop";
    for (const auto &e : recorded.events)
        EXPECT_NE(e.a, paths[1]);
}

// A stop that comes while a file's rows are still being delivered is
// honoured before the next file's turn: that file never starts.
TEST_F(SearchControllerTest, StopBeforeATurnSkipsThatFile)
{
    const QStringList paths = {wordsFile(QStringLiteral("x.mdb"), 2000),
                               wordsFile(QStringLiteral("y.mdb"), 2000)};
    SearchController c;
    record(c);
    QObject::connect(&c, &SearchController::hitsFound, &c,
                     [&](quint64, const std::vector<HitRow> &) { c.stop(); });
    c.start(
        paths, [] { return termOptions(QStringLiteral("alpha")); }, 2);
    waitForEnd(c);
    for (const auto &e : recorded.events)
        EXPECT_NE(e.a, paths[1]);
    EXPECT_EQ(recorded.hitRows().size(), 2000u);
    EXPECT_EQ(ends, std::vector<bool>{true});
}

// A slot that opens a nested event loop (a modal report) holds the delivery:
// nothing else is emitted until it returns, and the run goes on afterwards.
TEST_F(SearchControllerTest, NothingIsEmittedWhileASlotRunsANestedLoop)
{
    const QStringList paths = {dir.filePath(QStringLiteral("gone1.mdb")),
                               wordsFile(QStringLiteral("m.mdb"), 3000),
                               dir.filePath(QStringLiteral("gone2.mdb"))};
    SearchController c;
    record(c);
    int emittedDuringLoop = 0;
    bool inLoop = false;
    auto count = [&] { emittedDuringLoop += inLoop; };
    QObject::connect(&c, &SearchController::fileStarted, &c, count);
    QObject::connect(&c, &SearchController::hitsFound, &c, count);
    QObject::connect(&c, &SearchController::finished, &c, count);
    QObject::connect(&c, &SearchController::failed, &c, [&](quint64, const Failure &) {
        count();
        inLoop = true;
        QEventLoop loop;
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
        inLoop = false;
    });
    c.start(
        paths, [] { return termOptions(QStringLiteral("alpha")); }, 3);
    waitForEnd(c);
    EXPECT_EQ(emittedDuringLoop, 0);
    EXPECT_EQ(recorded.failures().size(), 2u);
    EXPECT_EQ(recorded.hitRows().size(), 3000u);
    EXPECT_EQ(ends, std::vector<bool>{false});
}

TEST_F(SearchControllerTest, ANewStartDropsTheOldRun)
{
    const QStringList first = {wordsFile(QStringLiteral("old.mdb"), 50000)};
    const QStringList second = {wordsFile(QStringLiteral("new.mdb"), 100)};
    SearchController c;
    record(c);
    c.start(
        first, [] { return termOptions(QStringLiteral("alpha")); }, 1);
    // Let the old run deliver a little.
    QTest::qWait(20);
    recorded.events.clear();
    runs.clear();
    const quint64 id = c.start(
        second, [] { return termOptions(QStringLiteral("beta")); }, 1);
    waitForEnd(c);
    EXPECT_EQ(runs, std::set<quint64>{id});
    EXPECT_EQ(recorded.hitRows().size(), 100u);
    EXPECT_EQ(ends, std::vector<bool>{false});
    // Nothing of the old run turns up later either.
    QTest::qWait(50);
    EXPECT_EQ(runs, std::set<quint64>{id});
    QTRY_COMPARE_WITH_TIMEOUT(SearchController::workersRunning(), 0, 60000);
}

// The worker waits for the UI thread at the first file's turn, which never
// comes: destruction must not wait for it, and the worker ends by itself.
TEST_F(SearchControllerTest, DestructionDoesNotWaitForTheWorker)
{
    const QStringList paths = {wordsFile(QStringLiteral("d.mdb"), 20000)};
    {
        SearchController c;
        c.start(
            paths, [] { return termOptions(QStringLiteral("alpha")); }, 1);
        EXPECT_EQ(SearchController::workersRunning(), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(SearchController::workersRunning(), 0, 60000);
}

} // namespace
} // namespace quarrow
