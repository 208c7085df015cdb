// The query scope over damaged files: saved queries read from a damaged
// MSysQueries, their SQL text, the views rowset, and every query run by
// QueryRunner. Built like mutation_test.cpp, under AddressSanitizer and
// UBSan with a watchdog: every case must end in rows or a RuntimeError (the
// reader's AccessError, a QueryError), never a crash, a hang or another
// exception.

#include "access/database.h"
#include "accesswriter.h"
#include "failure.h"
#include "mutation.h"
#include "query/queryrunner.h"
#include "query/savedquery.h"
#include "query/viewsrowset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace quarrow {
namespace {

using namespace mutation;

QueryColumn col(const char *expression, const char *alias = "")
{
    return {QString::fromUtf8(expression), QString::fromUtf8(alias), {}, 0};
}

QueryDesign select(const char *name, std::vector<QueryColumn> columns, const char *where = "")
{
    QueryDesign q;
    q.name = QString::fromUtf8(name);
    q.tables = {{QStringLiteral("Sales"), {}, {}}};
    q.columns = std::move(columns);
    q.where = QString::fromUtf8(where);
    return q;
}

// A table and queries of each kind the runner runs, calling many functions.
QByteArray queriesDatabase(AccessFormat format)
{
    DatabaseDesign design;
    design.format = format;
    TableDesign sales;
    sales.name = QStringLiteral("Sales");
    sales.columns = {column("Id", ColumnType::Long), column("Region", ColumnType::Text),
                     column("Amount", ColumnType::Currency), column("At", ColumnType::DateTime),
                     column("Done", ColumnType::Boolean)};
    for (int i = 0; i < 40; ++i)
        sales.rows.push_back({qint64(i), i % 5 == 4 ? Value(std::monostate{}) : Value(QStringLiteral("Region %1").arg(i % 3)),
                              CurrencyValue{i * 1234}, DateTimeValue{44000.0 + i * 3.5}, i % 2 == 0});
    design.tables = {sales};
    std::vector<QueryDesign> &q = design.queries;
    q.push_back(select("Texts", {col("Left([Region],3) & Mid([Region],2,2)", "A"), col("InStr(1,[Region],\"o\")", "B"),
                                 col("Nz([Region],\"none\")", "C"), col("Format([At],\"mmm yyyy\")", "D"),
                                 col("Replace(Trim([Region]),\"Region\",\"R\")", "E")},
                       "[Region] Like \"R*\" And [Id] Between 2 And 30"));
    q.push_back(select("Numbers", {col("CCur([Amount]*2)", "A"), col("Round([Amount]/3,2)", "B"),
                                   col("IIf([Done],[Id] Mod 3,[Id] \\ 2)", "C"), col("DateAdd(\"m\",[Id],[At])", "D"),
                                   col("DateDiff(\"d\",#1/1/2020#,[At])", "E"), col("Switch([Id]>20,\"big\",True,\"small\")", "F")}));
    QueryDesign totals = select("Totals", {col("Region"), col("Sum(Amount)", "Total"), col("Max(At)", "Latest"),
                                           col("StDev(Amount)", "Spread"), col("First(Id)", "FirstId")});
    totals.groupBy = {col("Region")};
    totals.having = QStringLiteral("Count(*) > 1");
    totals.orderBy = {{QStringLiteral("Region"), false}};
    q.push_back(totals);
    q.push_back(select("On Totals", {col("Totals.Region"), col("Total")}, "Total > 10"));
    q.back().tables = {{QStringLiteral("Totals"), {}, {}}};
    QueryDesign both;
    both.name = QStringLiteral("Both");
    both.kind = QueryDesign::Kind::Union;
    both.unionParts = {QStringLiteral("SELECT Region FROM Sales WHERE Id < 5"),
                       QStringLiteral("SELECT Format(At,\"yyyy\") FROM Sales WHERE Id In (SELECT Id FROM Sales WHERE Done)")};
    q.push_back(both);
    QueryDesign derived;
    derived.name = QStringLiteral("Derived");
    derived.selectAll = true;
    derived.tables = {{QString(), QStringLiteral("x"), QStringLiteral("SELECT Id, UCase(Region) AS R FROM Sales")}};
    q.push_back(derived);
    QueryDesign crosstab;
    crosstab.name = QStringLiteral("By Year");
    crosstab.kind = QueryDesign::Kind::Crosstab;
    crosstab.tables = {{QStringLiteral("Sales"), {}, {}}};
    crosstab.columns = {{QStringLiteral("Sum(Amount)"), QStringLiteral("S"), {}, 0}, {QStringLiteral("Region"), {}, {}, 2},
                        {QStringLiteral("Year([At])"), {}, {}, 1}};
    crosstab.groupBy = {{QStringLiteral("Region"), {}, {}, 2}, {QStringLiteral("Year([At])"), {}, {}, 1}};
    q.push_back(crosstab);
    QString error;
    QByteArray bytes = buildDatabase(design, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return bytes;
}

// Small corpus files with saved queries, when the corpus is there.
std::vector<QByteArray> corpusSeeds()
{
    std::vector<QByteArray> seeds;
    const QDir dir(QStringLiteral(QUARROW_CORPUS_DIR));
    for (const char *name : {"jackcess__queryTestV1997.mdb", "jackcess__queryTestV2000.mdb", "jackcess__queryTestV2007.accdb",
                             "ucanaccess__functionsV2016.accdb", "ucanaccess__pivot.mdb"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        if (file.open(QIODevice::ReadOnly))
            seeds.push_back(file.readAll());
    }
    return seeds;
}

// Reads the queries, their SQL text and the views rowset, and runs every
// query; false when something other than a RuntimeError escaped.
bool runEverything(const QByteArray &bytes, int &rows, int &failures)
{
    try {
        const auto database = Database::openBytes(bytes, QStringLiteral("mutant.mdb"));
        const std::vector<SavedQuery> queries = readSavedQueries(*database);
        for (const SavedQuery &query : queries)
            sqlText(query);
        const ViewsRowset views(*database, queries);
        views.rows();
        QueryRunner runner(*database);
        for (const SavedQuery &query : queries) {
            try {
                runner.run(query.name, [&](const QStringList &, const QueryValues &) { ++rows; });
            } catch (const RuntimeError &) {
                ++failures;
            }
        }
    } catch (const RuntimeError &) {
        ++failures;
    } catch (const std::exception &error) {
        ADD_FAILURE() << gCaseName << ": " << error.what();
        return false;
    }
    return true;
}

TEST(Mutation, DamagedQueriesEndInRowsOrFailure)
{
    std::vector<QByteArray> seeds = {queriesDatabase(AccessFormat::Jet4), queriesDatabase(AccessFormat::Ace12)};
    for (QByteArray &seed : corpusSeeds())
        seeds.push_back(std::move(seed));
    gDone = false;
    std::thread guard(watchdog);
    QElapsedTimer timer;
    timer.start();
    int cases = 0, rows = 0, failures = 0;
    // The undamaged seeds first: their queries run.
    for (size_t s = 0; s < seeds.size(); ++s) {
        std::snprintf(gCaseName, sizeof gCaseName, "query seed %zu", s);
        ++gCase;
        EXPECT_TRUE(runEverything(seeds[s], rows, failures));
    }
    EXPECT_GT(rows, 0);
    cases += damageSeeds(seeds, "query seed", timer, kBudgetMs,
                         [&](const QByteArray &mutant) { return runEverything(mutant, rows, failures); });
    gDone = true;
    guard.join();
    std::printf("%d damaged files with queries: %d rows, %d failures reported\n", cases, rows, failures);
    EXPECT_GT(cases, int(seeds.size()));
}

} // namespace
} // namespace quarrow
