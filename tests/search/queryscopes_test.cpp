// The query and SQL-view scopes of one file: which queries, which rows, in
// which order.

#include "searchfixtures.h"

#include "search/filesearch.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

QueryDesign selectQuery(const char *name, const char *where)
{
    QueryDesign q;
    q.name = QLatin1String(name);
    q.tables = {{QStringLiteral("Customers"), {}, {}}};
    q.columns = {{QStringLiteral("Customers.Name"), {}, {}, 0}};
    q.where = QLatin1String(where);
    return q;
}

const QString kJohnSql = QStringLiteral("SELECT Customers.Name\r\nFROM Customers\r\nWHERE Name Like \"john*\";\r\n");

class QueryScopesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseDesign design;
        TableDesign customers;
        customers.name = QStringLiteral("Customers");
        customers.columns = {column(QStringLiteral("Name"), ColumnType::Text)};
        customers.rows = {{QStringLiteral("John")}};
        design.tables = {customers};
        QueryDesign asking = selectQuery("Ask for john", "Name = [Which]");
        asking.parameters = {{QStringLiteral("Which"), QStringLiteral("Text"), 20}};
        QueryDesign update = selectQuery("Rename john", "Name = \"john\"");
        update.kind = QueryDesign::Kind::Update;
        update.columns = {{QStringLiteral("\"Jon\""), {}, QStringLiteral("Name"), 0}};
        design.queries = {selectQuery("John Orders", "Name Like \"john*\""), asking, update,
                          selectQuery("MSysNavPane john", "Name = \"john\""),
                          selectQuery("Others", "Name <> \"x\""), selectQuery("Own Function", "Name <> \"x\"")};
        design.queries.back().columns = {{QStringLiteral("MyFunc([Name])"), {}, {}, 0}};
        sDir = new QTemporaryDir;
        sPath = test::writeFixture(*sDir, QStringLiteral("queries.accdb"), design);
    }
    static void TearDownTestSuite() { delete sDir; }

    static test::RecordingEvents searchEvents(bool tables, bool queries, bool sqlView, bool ignoreCase = true)
    {
        SearchOptions o;
        o.term = QStringLiteral("john");
        o.regularTables = tables;
        o.queries = queries;
        o.sqlView = sqlView;
        o.ignoreCase = ignoreCase;
        TermMatcher matcher(o.activeTerms(), o.caseMode());
        test::RecordingEvents events;
        searchFile(sPath, o, matcher, events);
        return events;
    }
    static std::vector<HitRow> search(bool tables, bool queries, bool sqlView, bool ignoreCase = true)
    {
        return searchEvents(tables, queries, sqlView, ignoreCase).hitRows();
    }
    static HitRow row(const QString &text, const char *table, const char *field)
    {
        return {sPath, text, QLatin1String(table), QLatin1String(field)};
    }

    static QTemporaryDir *sDir;
    static QString sPath;
};

QTemporaryDir *QueryScopesTest::sDir = nullptr;
QString QueryScopesTest::sPath;

TEST_F(QueryScopesTest, SqlViewAloneGivesTheNameRowThenTheWholeText)
{
    EXPECT_EQ(search(false, false, true),
              (std::vector<HitRow>{row(QStringLiteral("John Orders"), "John Orders", "Query Name"),
                                   row(kJohnSql, "John Orders", "SQL View")}));
}

TEST_F(QueryScopesTest, BothScopesGiveOneNameRowAfterTheTables)
{
    EXPECT_EQ(search(true, true, true),
              (std::vector<HitRow>{row(QStringLiteral("John"), "Customers", "Name"),
                                   row(QStringLiteral("John Orders"), "John Orders", "Query Name"),
                                   row(QStringLiteral("John"), "John Orders", "Name"),
                                   row(QStringLiteral("John"), "Others", "Name"),
                                   row(kJohnSql, "John Orders", "SQL View")}));
}

TEST_F(QueryScopesTest, QueryScopeTestsTheNameThenTheRowsTheQueryReturns)
{
    EXPECT_EQ(search(false, true, false),
              (std::vector<HitRow>{row(QStringLiteral("John Orders"), "John Orders", "Query Name"),
                                   row(QStringLiteral("John"), "John Orders", "Name"),
                                   row(QStringLiteral("John"), "Others", "Name")}));
}

TEST_F(QueryScopesTest, AQueryThatCannotRunIsOneFailureAndTheOthersGoOn)
{
    const std::vector<Failure> failures = searchEvents(false, true, true).failures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].step, SearchStep::OpenQuery);
    EXPECT_TRUE(failures[0].description.contains(QStringLiteral("Own Function")));
    EXPECT_TRUE(failures[0].description.contains(QStringLiteral("Undefined function 'MyFunc'")));
    EXPECT_EQ(failures[1].step, SearchStep::QueryEndTest);
    EXPECT_TRUE(searchEvents(false, false, true).failures().empty()); // the SQL-view scope runs nothing
}

TEST_F(QueryScopesTest, MatchCaseFindsOnlyTheSqlText)
{
    EXPECT_EQ(search(false, false, true, false),
              (std::vector<HitRow>{row(kJohnSql, "John Orders", "SQL View")}));
}

} // namespace
} // namespace quarrow
