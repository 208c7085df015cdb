// Every saved query of the shared corpus gets its SQL text.

#include "access/accesserror.h"
#include "access/cursor.h"
#include "access/database.h"
#include "access/linkedtables.h"
#include "query/savedquery.h"
#include "query/queryrunner.h"
#include "query/viewsrowset.h"
#include "queryrows.h"

#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace quarrow::test {
namespace {

QStringList corpusFiles()
{
    QStringList files;
    QDirIterator it(QStringLiteral(QUARROW_CORPUS_DIR), {QStringLiteral("*.mdb"), QStringLiteral("*.accdb")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

bool closedAsAccessCloses(const SavedQuery &q, const QString &sql)
{
    if (q.kind == SavedQuery::Kind::Ddl || q.kind == SavedQuery::Kind::PassThrough)
        return !sql.isEmpty() && !sql.endsWith(QChar(0));
    return sql.endsWith(QStringLiteral(";\r\n")) && sql.size() > 3;
}

TEST(QueryCorpus, EverySavedQueryHasItsSqlText)
{
    const QStringList files = corpusFiles();
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus at " << QUARROW_CORPUS_DIR;
    int opened = 0, queries = 0, withText = 0, views = 0;
    std::map<QString, int> kinds;
    std::map<int, int> exclusions;
    for (const QString &path : files) {
        std::unique_ptr<Database> database;
        try {
            database = Database::open(path);
        } catch (const RuntimeError &) {
            continue; // password-protected or encrypted files have no readable catalog
        }
        ++opened;
        std::vector<SavedQuery> saved;
        try {
            saved = readSavedQueries(*database);
        } catch (const RuntimeError &e) {
            ADD_FAILURE() << path.toStdString() << ": " << e.description().toStdString();
            continue;
        }
        const ViewsRowset rowset(*database, saved);
        for (const SavedQuery &q : saved) {
            ++queries;
            ++kinds[kindName(q.kind)];
            EXPECT_NE(q.kind, SavedQuery::Kind::Unknown) << path.toStdString() << ": " << q.name.toStdString();
            const QString sql = sqlText(q);
            if (closedAsAccessCloses(q, sql))
                ++withText;
            else
                ADD_FAILURE() << path.toStdString() << ": " << q.name.toStdString() << " gives "
                              << sql.toStdString();
            const ViewExclusion why = rowset.exclusion(q);
            ++exclusions[int(why)];
            views += why == ViewExclusion::None;
        }
    }
    std::printf("files opened %d, saved queries %d, with SQL text %d, views %d\n", opened, queries, withText,
                views);
    for (const auto &[kind, count] : kinds)
        std::printf("  kind %s: %d\n", qPrintable(kind), count);
    static const char *reasons[] = {"view", "record source", "no rows", "parameters", "unresolved"};
    for (const auto &[why, count] : exclusions)
        std::printf("  %s: %d\n", reasons[why], count);
    EXPECT_EQ(withText, queries);
}

// The cause of a failure without the names in it, to count failures by cause.
QString causeOf(const QString &description)
{
    static const QRegularExpression names(QStringLiteral("'[^']*'|\"[^\"]*\"|\\([^)]*\\)|: .*$"));
    return QString(description).replace(names, QStringLiteral("…"));
}

TEST(QueryCorpus, EveryViewRunsOrFailsWithANamedReason)
{
    const QStringList files = corpusFiles();
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus at " << QUARROW_CORPUS_DIR;
    int views = 0, ran = 0, rows = 0;
    std::map<QString, int> causes;
    for (const QString &path : files) {
        std::unique_ptr<Database> database;
        try {
            database = Database::open(path);
        } catch (const RuntimeError &) {
            continue;
        }
        std::unique_ptr<QueryRunner> runner;
        for (const ViewEntry &view : viewsRowset(*database)) {
            ++views;
            try {
                if (!runner)
                    runner = std::make_unique<QueryRunner>(*database);
                runner->run(view.name, [&](const QStringList &columns, const QueryValues &row) {
                    ++rows;
                    EXPECT_EQ(row.size(), size_t(columns.size())) << view.name.toStdString();
                });
                ++ran;
            } catch (const RuntimeError &e) {
                EXPECT_FALSE(e.description().isEmpty()) << path.toStdString() << ": " << view.name.toStdString();
                ++causes[causeOf(e.description())];
            }
        }
    }
    std::printf("views %d, ran %d (%d rows), failed %d\n", views, ran, rows, views - ran);
    for (const auto &[cause, count] : causes)
        std::printf("  %4d  %s\n", count, qPrintable(cause));
}

// Rows worked out by hand from the tables the queries read.
TEST(QueryCorpus, MultiValuedFieldsAndAliasesGiveTheRowsAccessGives)
{
    using Row = std::vector<std::optional<QString>>;
    auto row = [](std::initializer_list<const char *> values) {
        Row r;
        for (const char *v : values)
            r.push_back(QString::fromUtf8(v));
        return r;
    };
    struct Case
    {
        const char *file;
        const char *query;
        QStringList columns;
        std::vector<Row> firstRows;
    };
    const Case cases[] = {
        // tblOrderMV: order 1 holds products 1, 3, 5, 41; order 2 holds 6, 7, 8.
        {"acc2010io__DAOExamples_2007.accdb", "qryMVExample2", {QStringLiteral("OrderId"), QStringLiteral("Products.Value")},
         {row({"1", "1"}), row({"1", "3"}), row({"1", "5"}), row({"1", "41"}), row({"2", "6"}), row({"2", "7"}),
          row({"2", "8"})}},
        // Chai: 40 purchased, 15 sold, 25 on hold, 41 on order, target 40:
        // on hand 25, available 0, current level 0 + 41 = 41, below target -1.
        {"acc2010io__AccessObjectModel.accdb", "Inventory", {},
         {row({"1", "Northwind Traders Chai", "NWTB-1", "40", "15", "25", "25", "0", "41", "0", "10", "40", "-1", "41", "0"})}},
    };
    for (const Case &c : cases) {
        const QString path = QStringLiteral(QUARROW_CORPUS_DIR "/") + QLatin1String(c.file);
        if (!QFile::exists(path))
            GTEST_SKIP() << "no " << path.toStdString();
        const auto database = Database::open(path);
        QueryRunner runner(*database);
        const QueryRows result = collectRows(runner, QLatin1String(c.query));
        if (!c.columns.isEmpty()) {
            EXPECT_EQ(result.columns, c.columns) << c.query;
        }
        ASSERT_GE(result.rows.size(), c.firstRows.size()) << c.query;
        for (size_t i = 0; i < c.firstRows.size(); ++i)
            EXPECT_EQ(result.rows[i], c.firstRows[i]) << c.query << " row " << i;
    }
}

// A real front-end whose back-end is not in the corpus; the same with
// Northwind standing in for its back-end beside it (the links' tables are
// Northwind's); a real ODBC link whose connect string holds a password.
TEST(QueryCorpus, LinkedTablesAreFollowedOrNameWhatIsMissing)
{
    const QString corpus = QStringLiteral(QUARROW_CORPUS_DIR);
    const QString frontEnd = corpus + QStringLiteral("/acc2010io__Sample_fe.mdb");
    const QString northwind = corpus + QStringLiteral("/acc2010io__Northwind.mdb");
    const QString odbc = corpus + QStringLiteral("/jackcess__odbcLinkerTestV2007.accdb");
    for (const QString &path : {frontEnd, northwind, odbc}) {
        if (!QFile::exists(path))
            GTEST_SKIP() << "no " << path.toStdString();
    }
    const QString products = QStringLiteral("Alphabetical List of Products");
    {
        const auto database = Database::open(frontEnd);
        QueryRunner runner(*database);
        try {
            collectRows(runner, products);
            ADD_FAILURE() << "rows without a back-end";
        } catch (const RuntimeError &e) {
            EXPECT_EQ(e.description(),
                      QStringLiteral("The linked table \"Categories\" has its rows in \"Orders_be.mdb\", which is not in ") +
                          corpus +
                          QStringLiteral("/ (the link was made to "
                                         "C:\\ASC08\\AccessInsideOutVBA\\CodeExamples\\Chapter12\\Orders_be.mdb)."));
        }
    }
    {
        QTemporaryDir dir;
        ASSERT_TRUE(QFile::link(frontEnd, dir.filePath(QStringLiteral("Sample_fe.mdb"))));
        ASSERT_TRUE(QFile::link(northwind, dir.filePath(QStringLiteral("orders_BE.MDB"))));
        const auto database = Database::open(dir.filePath(QStringLiteral("Sample_fe.mdb")));
        QueryRunner runner(*database);
        const QueryRows result = collectRows(runner, products);
        // Northwind's 69 products not discontinued, each with its category's name.
        ASSERT_EQ(result.rows.size(), 69u);
        EXPECT_EQ(result.columns.last(), QStringLiteral("CategoryName"));
        // No ORDER BY: Chai's row is looked for.
        const auto chai = std::find_if(result.rows.begin(), result.rows.end(),
                                       [](const auto &row) { return row[1] == QStringLiteral("Chai"); });
        ASSERT_NE(chai, result.rows.end());
        EXPECT_EQ(chai->back(), QStringLiteral("Dairy Products"));
    }
    {
        const auto database = Database::open(odbc);
        LinkedTables tables(*database);
        try {
            tables.openTable(QStringLiteral("Ordrar"));
            ADD_FAILURE() << "rows from an ODBC link";
        } catch (const AccessError &e) {
            EXPECT_EQ(e.kind(), AccessError::Kind::Unsupported);
            EXPECT_EQ(e.description(), QStringLiteral("The linked table \"Ordrar\" is linked to the ODBC data source "
                                                      "\"Magnapinna\"; only tables linked to Access databases can be read."));
        }
    }
}

} // namespace
} // namespace quarrow::test
