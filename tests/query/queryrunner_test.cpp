// Saved select queries run as Access runs them, against hand-computed rows.

#include "access/database.h"
#include "query/queryrunner.h"
#include "fixtures.h"
#include "printers.h"
#include "querydesigns.h"
#include "queryrows.h"

#include <QFile>

#include <gtest/gtest.h>

#include <tuple>

namespace quarrow::test {
namespace {

using Kind = QueryDesign::Kind;

QueryDesign select(const char *name, std::vector<QueryColumn> columns, const char *table)
{
    QueryDesign q = queryDesign(name, Kind::Select);
    q.columns = std::move(columns);
    q.tables = {{QLatin1String(table), {}, {}}};
    return q;
}

QueryColumn col(const char *expression, const char *alias = "")
{
    return {QString::fromUtf8(expression), QString::fromUtf8(alias), {}, 0};
}

DateTimeValue day(int y, int m, int d)
{
    return DateTimeValue{double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)))};
}

DatabaseDesign runnerDatabase()
{
    DatabaseDesign design;
    TableDesign customers;
    customers.name = QStringLiteral("Customers");
    customers.columns = {column(QStringLiteral("ID"), ColumnType::Long), column(QStringLiteral("Name"), ColumnType::Text),
                         column(QStringLiteral("City"), ColumnType::Text)};
    customers.rows = {{qint64(1), QStringLiteral("John Smith"), QStringLiteral("Paris")},
                      {qint64(2), QStringLiteral("anna"), QStringLiteral("berlin")},
                      {qint64(3), QStringLiteral("Bob"), std::monostate{}},
                      {qint64(4), QStringLiteral("Zoe"), QStringLiteral("Paris")}};
    TableDesign orders;
    orders.name = QStringLiteral("Orders");
    orders.columns = {column(QStringLiteral("ID"), ColumnType::Long), column(QStringLiteral("CustomerID"), ColumnType::Long),
                      column(QStringLiteral("Amount"), ColumnType::Long),
                      column(QStringLiteral("OrderDate"), ColumnType::DateTime)};
    orders.rows = {{qint64(10), qint64(1), qint64(100), day(2020, 1, 15)},
                   {qint64(11), qint64(1), qint64(50), day(2021, 3, 2)},
                   {qint64(12), qint64(2), qint64(75), day(2020, 7, 4)},
                   {qint64(13), qint64(9), qint64(75), day(2019, 1, 1)}};
    design.tables = {customers, orders};

    std::vector<QueryDesign> &q = design.queries;
    QueryDesign paris = select("Paris Customers", {col("Customers.Name")}, "Customers");
    paris.where = QStringLiteral("(((Customers.City)=\"PARIS\"))");
    paris.orderBy = {{QStringLiteral("Customers.Name"), false}};
    q.push_back(paris);

    QueryDesign totals = select("Totals", {col("Customers.Name"), col("Sum(Orders.Amount)", "Total")}, "Customers");
    totals.tables.push_back({QStringLiteral("Orders"), {}, {}});
    totals.joins = {{QueryJoin::Inner, QStringLiteral("Customers"), QStringLiteral("Orders"),
                     QStringLiteral("Customers.ID = Orders.CustomerID")}};
    totals.groupBy = {col("Customers.Name")};
    totals.orderBy = {{QStringLiteral("Customers.Name"), false}};
    q.push_back(totals);

    QueryDesign labels = select("Labels", {col("[Name] & \" (\" & [City] & \")\"", "Label"), col("[City]+\"!\"")},
                                "Customers");
    labels.orderBy = {{QStringLiteral("ID"), false}};
    q.push_back(labels);

    QueryDesign like = select("Late Letters", {col("Name")}, "Customers");
    like.where = QStringLiteral("Name Like \"[!a-j]*\" Or Name Like \"j*h\"");
    like.orderBy = {{QStringLiteral("Name"), false}};
    q.push_back(like);

    QueryDesign dates = select("Orders 2020", {col("Orders.ID"), col("Orders.OrderDate"), col("Year([OrderDate])", "Y")},
                               "Orders");
    dates.where = QStringLiteral("OrderDate Between #1/1/2020# And #12/31/2020#");
    dates.orderBy = {{QStringLiteral("OrderDate"), false}};
    q.push_back(dates);

    QueryDesign onQuery = select("Big Totals", {col("Totals.Name")}, "Totals");
    onQuery.where = QStringLiteral("Total > 100");
    q.push_back(onQuery);

    QueryDesign top = select("Top Orders", {col("Orders.Amount")}, "Orders");
    top.top = QStringLiteral("2");
    top.orderBy = {{QStringLiteral("Amount"), true}};
    q.push_back(top);
    // Of 4 orders: 30 percent is 1.2 rows, rounded up to 2, and the tie at 75
    // comes too; 25 percent is 1 row; without ORDER BY the first rows.
    for (const auto &[name, percent, sorted] : {std::tuple{"Top 30 Percent", "30", true},
                                                std::tuple{"Top 25 Percent", "25", true},
                                                std::tuple{"Any 50 Percent", "50", false}}) {
        QueryDesign share = top;
        share.name = QString::fromUtf8(name);
        share.top = QString::fromUtf8(percent);
        share.topPercent = true;
        if (!sorted)
            share.orderBy.clear();
        q.push_back(share);
    }

    QueryDesign nulls = select("Places", {col("Name"), col("IIf(IsNull([City]),\"none\",[City])", "Place"),
                                          col("Nz([City],\"?\")", "Nz City")},
                               "Customers");
    nulls.where = QStringLiteral("ID In (3, 4)");
    nulls.orderBy = {{QStringLiteral("ID"), false}};
    q.push_back(nulls);

    QueryDesign star = queryDesign("Everything", Kind::Select);
    star.selectAll = true;
    star.tables = {{QStringLiteral("Customers"), {}, {}}};
    star.where = QStringLiteral("ID = 2");
    q.push_back(star);

    QueryDesign sameNames = select("Both IDs", {col("Customers.ID"), col("Orders.ID")}, "Customers");
    sameNames.tables.push_back({QStringLiteral("Orders"), {}, {}});
    sameNames.joins = totals.joins;
    sameNames.where = QStringLiteral("Orders.ID = 12");
    q.push_back(sameNames);

    QueryDesign distinct = select("Cities", {col("City")}, "Customers");
    distinct.distinct = QStringLiteral("DISTINCT");
    distinct.orderBy = {{QStringLiteral("City"), false}};
    q.push_back(distinct);

    // One row per customer with orders, not one per order.
    QueryDesign distinctRow = select("Buyers", {col("Customers.Name")}, "Customers");
    distinctRow.distinct = QStringLiteral("DISTINCTROW");
    distinctRow.tables.push_back({QStringLiteral("Orders"), {}, {}});
    distinctRow.joins = totals.joins;
    distinctRow.orderBy = {{QStringLiteral("Customers.Name"), false}};
    q.push_back(distinctRow);
    QueryDesign everyOrder = distinctRow;
    everyOrder.name = QStringLiteral("Buyer Per Order");
    everyOrder.distinct.clear();
    q.push_back(everyOrder);
    // The same over a query joined with a table.
    QueryDesign cities = select("Customer Cities", {col("Customers.ID"), col("Customers.City")}, "Customers");
    cities.where = QStringLiteral("City Is Not Null");
    q.push_back(cities);
    QueryDesign citiesOrdered = select("Cities Ordered From", {col("[Customer Cities].City")}, "Customer Cities");
    citiesOrdered.distinct = QStringLiteral("DISTINCTROW");
    citiesOrdered.tables.push_back({QStringLiteral("Orders"), {}, {}});
    citiesOrdered.joins = {{QueryJoin::Inner, QStringLiteral("Customer Cities"), QStringLiteral("Orders"),
                            QStringLiteral("[Customer Cities].ID = Orders.CustomerID")}};
    citiesOrdered.orderBy = {{QStringLiteral("[Customer Cities].City"), false}};
    q.push_back(citiesOrdered);

    // Amount per customer and year; the years come from the data, or from the IN list.
    QueryDesign crosstab = queryDesign("Amount By Year", Kind::Crosstab);
    crosstab.tables = {{QStringLiteral("Orders"), {}, {}}};
    crosstab.columns = {{QStringLiteral("Sum(Amount)"), QStringLiteral("Total"), {}, 0},
                        {QStringLiteral("CustomerID"), {}, {}, 2},
                        {QStringLiteral("Count(*)"), QStringLiteral("Orders"), {}, 2},
                        {QStringLiteral("Year([OrderDate])"), {}, {}, 1}};
    crosstab.groupBy = {{QStringLiteral("CustomerID"), {}, {}, 2}, {QStringLiteral("Year([OrderDate])"), {}, {}, 1}};
    crosstab.orderBy = {{QStringLiteral("CustomerID"), false}};
    q.push_back(crosstab);
    QueryDesign listed = crosstab;
    listed.name = QStringLiteral("Amount In 2020 2022");
    listed.columns.pop_back();
    listed.columns.push_back({QStringLiteral("Year([OrderDate]) In (2022,2020)"), {}, {}, 1});
    q.push_back(listed);

    // Row headings that are all grouped: a cell without rows stays Null, even a count.
    QueryDesign byCity = queryDesign("Customers By City", Kind::Crosstab);
    byCity.tables = {{QStringLiteral("Customers"), {}, {}}};
    byCity.columns = {{QStringLiteral("Count(ID)"), {}, {}, 0},
                      {QStringLiteral("Name"), {}, {}, 2},
                      {QStringLiteral("[City]"), {}, {}, 1}};
    byCity.groupBy = {{QStringLiteral("Name"), {}, {}, 2}, {QStringLiteral("[City]"), {}, {}, 1}};
    q.push_back(byCity);

    // A table joined to itself under an alias: the join after the first
    // names the first Customers by its name, the second by its alias.
    QueryDesign neighbours = select("Same City", {col("Orders.ID"), col("Other.Name")}, "Orders");
    neighbours.tables.push_back({QStringLiteral("Customers"), {}, {}});
    neighbours.tables.push_back({QStringLiteral("Customers"), QStringLiteral("Other"), {}});
    neighbours.joins = {{QueryJoin::Inner, QStringLiteral("Orders"), QStringLiteral("Customers"),
                         QStringLiteral("Orders.CustomerID = Customers.ID")},
                        {QueryJoin::Inner, QStringLiteral("Customers"), QStringLiteral("Other"),
                         QStringLiteral("Customers.City = Other.City")}};
    neighbours.orderBy = {{QStringLiteral("Orders.ID"), false}, {QStringLiteral("Other.Name"), false}};
    q.push_back(neighbours);
    // A join whose right side is a join of its own, in parentheses, as
    // Access nests them: a RIGHT JOIN of a LEFT JOIN.
    QueryDesign nested = select("Pairs And Orders", {col("Orders.ID"), col("c.Name"), col("Same.Name")}, "Orders");
    nested.tables.push_back({QStringLiteral("Customers"), QStringLiteral("c"), {}});
    nested.tables.push_back({QStringLiteral("Customers"), QStringLiteral("Same"), {}});
    nested.joins = {{QueryJoin::Left, QStringLiteral("c"), QStringLiteral("Same"), QStringLiteral("c.City = Same.City")},
                    {QueryJoin::Right, QStringLiteral("Orders"), QStringLiteral("c"),
                     QStringLiteral("Orders.CustomerID = c.ID")}};
    nested.orderBy = {{QStringLiteral("c.ID"), false}, {QStringLiteral("Same.Name"), false}, {QStringLiteral("Orders.ID"), false}};
    q.push_back(nested);

    // Queries that cannot run.
    q.push_back(select("Own Function", {col("MyFunc([Name])")}, "Customers"));
    QueryDesign asks = select("Asks", {col("Name")}, "Customers");
    asks.parameters = {{QStringLiteral("Which"), QStringLiteral("Text"), 10}};
    asks.where = QStringLiteral("Name = [Which]");
    q.push_back(asks);
    // Union halves are SQL text; the names come from the first; UNION drops duplicates.
    QueryDesign unionQuery = queryDesign("Names And Cities", Kind::Union);
    unionQuery.unionParts = {QStringLiteral("SELECT Name AS Word, \"n\" AS Kind FROM Customers\r\nWHERE ID < 3\r\n"),
                             QStringLiteral("SELECT [City], 'c' FROM Customers INNER JOIN Orders ON Customers.ID = "
                                            "Orders.CustomerID WHERE City Is Not Null")};
    unionQuery.orderBy = {{QStringLiteral("Word"), false}};
    q.push_back(unionQuery);
    QueryDesign unionAll = unionQuery;
    unionAll.name = QStringLiteral("Every City");
    unionAll.unionAll = true;
    unionAll.unionParts = {QStringLiteral("SELECT City FROM Customers WHERE City = \"paris\""),
                           QStringLiteral("SELECT City FROM Customers WHERE City = \"Paris\"")};
    unionAll.orderBy.clear();
    q.push_back(unionAll);
    q.push_back(select("Lost", {col("Name")}, "Clients"));
    QueryDesign elsewhere = select("Elsewhere", {col("Name")}, "Customers");
    elsewhere.sourceDatabase = QStringLiteral("C:\\Data\\Other.mdb");
    q.push_back(elsewhere);
    // Access stores an empty IN path for some queries of the file itself.
    QueryDesign here = select("Here", {col("Name")}, "Customers");
    here.sourceDatabase = QString();
    here.where = QStringLiteral("ID = 2");
    q.push_back(here);
    // Subqueries: In, a correlated Exists, a scalar one in the list and in WHERE.
    QueryDesign in = select("Buyers By In", {col("Name")}, "Customers");
    in.where = QStringLiteral("ID In (SELECT CustomerID FROM Orders)");
    in.orderBy = {{QStringLiteral("Name"), false}};
    q.push_back(in);
    QueryDesign exists = select("Big Buyers", {col("Name")}, "Customers");
    exists.where = QStringLiteral("Exists (SELECT ID FROM Orders WHERE Orders.CustomerID = Customers.ID And Amount >= 100)");
    q.push_back(exists);
    QueryDesign count = select("Order Counts", {col("Name"), col("(SELECT Count(*) FROM Orders WHERE Orders.CustomerID = Customers.ID)", "N")},
                               "Customers");
    count.orderBy = {{QStringLiteral("Name"), false}};
    q.push_back(count);
    QueryDesign aboveAverage = select("Above Average", {col("ID")}, "Orders");
    aboveAverage.where = QStringLiteral("Amount > (SELECT Avg(Amount) FROM Orders)");
    q.push_back(aboveAverage);
    QueryDesign unknown = select("Unknown Field", {col("Name")}, "Customers");
    unknown.where = QStringLiteral("[Nickname] = \"x\"");
    q.push_back(unknown);

    // Output columns named by others, before or after them.
    QueryDesign aliases = select("Alias Chain", {col("[Amount]*2", "Twice"), col("[Twice]+[Bonus]", "Total"), col("5", "Bonus")},
                                 "Orders");
    aliases.where = QStringLiteral("ID In (10, 12)");
    aliases.orderBy = {{QStringLiteral("ID"), false}};
    q.push_back(aliases);
    q.push_back(select("Own Alias", {col("Sum([Amount])", "Amount")}, "Orders"));
    q.push_back(select("Alias Loop", {col("[B]+1", "A"), col("[A]+1", "B")}, "Orders"));
    QueryDesign aggregateWhere = select("Aggregate Where", {col("CustomerID")}, "Orders");
    aggregateWhere.where = QStringLiteral("((Avg(Orders.Amount))>\"10\")");
    aggregateWhere.groupBy = {col("CustomerID")};
    q.push_back(aggregateWhere);
    QueryDesign noTables = queryDesign("No Tables", Kind::Select);
    noTables.columns = {col("\"x\"", "A"), col("1+1", "B")};
    q.push_back(noTables);
    QueryDesign constantHalf = queryDesign("Constant Half", Kind::Union);
    constantHalf.unionParts = {QStringLiteral("SELECT Name FROM Customers"), QStringLiteral("SELECT \"none\"")};
    q.push_back(constantHalf);

    // Derived tables: stored bare, and as Access 97 to 2003 write them.
    QueryDesign derived = select("Big Spenders", {col("Customers.Name"), col("Spent.Total")}, "Customers");
    derived.tables.push_back({{}, QStringLiteral("Spent"),
                              QStringLiteral("SELECT CustomerID, Sum(Amount) AS Total FROM Orders GROUP BY CustomerID")});
    derived.joins = {{QueryJoin::Inner, QStringLiteral("Customers"), QStringLiteral("Spent"),
                      QStringLiteral("Customers.ID = Spent.CustomerID")}};
    derived.where = QStringLiteral("Spent.Total >= 75");
    derived.orderBy = {{QStringLiteral("Customers.Name"), false}};
    q.push_back(derived);
    QueryDesign bracketed = queryDesign("Small Orders", Kind::Select);
    bracketed.columns = {col("Small.ID")};
    bracketed.tables = {{{}, QStringLiteral("Small"), QStringLiteral("[SELECT ID, [Amount] FROM Orders WHERE Amount < 100]. ")}};
    bracketed.orderBy = {{QStringLiteral("Small.ID"), false}};
    q.push_back(bracketed);
    QueryDesign derivedHalves = queryDesign("Derived Halves", Kind::Union);
    derivedHalves.unionParts = {QStringLiteral("SELECT x.Name FROM (SELECT Name FROM Customers WHERE ID = 2) AS x"),
                                QStringLiteral("SELECT Name FROM [SELECT Name, ID FROM Customers WHERE [ID] = 4]. AS y")};
    derivedHalves.orderBy = {{QStringLiteral("Name"), false}};
    q.push_back(derivedHalves);
    // Parts in parentheses, TABLE x, and * in a part.
    QueryDesign starParts = queryDesign("Star Parts", Kind::Union);
    starParts.unionAll = true;
    starParts.unionParts = {QStringLiteral("SELECT * FROM Customers AS c WHERE c.ID = 1"),
                            QStringLiteral("(SELECT ID, Name, City FROM Customers WHERE ID = 2 UNION SELECT ID, Name, City "
                                           "FROM Customers WHERE ID = 2)"),
                            QStringLiteral("TABLE Customers")};
    starParts.orderBy = {{QStringLiteral("ID"), false}};
    q.push_back(starParts);
    QueryDesign aliasParts = queryDesign("Alias Parts", Kind::Union);
    aliasParts.unionParts = {QStringLiteral("SELECT [ID]*10 AS Big, [Big]+1 AS [Next] FROM Customers WHERE ID = 1"),
                             QStringLiteral("SELECT ID, ID FROM Customers WHERE ID = 2")};
    aliasParts.orderBy = {{QStringLiteral("Big"), false}};
    q.push_back(aliasParts);
    return design;
}

std::optional<QString> v(const char *text)
{
    return QString::fromUtf8(text);
}

class QueryRunnerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sDir = new QTemporaryDir;
        sDatabase = Database::open(writeDesign(*sDir, QStringLiteral("run.accdb"), runnerDatabase())).release();
        sRunner = new QueryRunner(*sDatabase);
    }
    static void TearDownTestSuite()
    {
        delete sRunner;
        delete sDatabase;
        delete sDir;
    }
    static void expectRows(const char *query, const QStringList &columns, const Rows &rows)
    {
        const QueryRows result = collectRows(*sRunner, QLatin1String(query));
        EXPECT_EQ(result.columns, columns) << query;
        EXPECT_EQ(result.rows, rows) << query;
    }
    static QString failure(const char *query)
    {
        try {
            collectRows(*sRunner, QLatin1String(query));
        } catch (const RuntimeError &e) {
            return e.description();
        }
        return QStringLiteral("(ran)");
    }

    static QTemporaryDir *sDir;
    static Database *sDatabase;
    static QueryRunner *sRunner;
};

QTemporaryDir *QueryRunnerTest::sDir = nullptr;
Database *QueryRunnerTest::sDatabase = nullptr;
QueryRunner *QueryRunnerTest::sRunner = nullptr;

TEST_F(QueryRunnerTest, TextIsComparedAndSortedWithoutRegardToCase)
{
    expectRows("Paris Customers", {QStringLiteral("Name")}, {{v("John Smith")}, {v("Zoe")}});
    expectRows("Cities", {QStringLiteral("City")}, {{std::nullopt}, {v("berlin")}, {v("Paris")}});
}

TEST_F(QueryRunnerTest, JoinsGroupAndSum)
{
    expectRows("Totals", {QStringLiteral("Name"), QStringLiteral("Total")},
               {{v("anna"), v("75")}, {v("John Smith"), v("150")}});
}

TEST_F(QueryRunnerTest, ATableJoinedToItselfKeepsBothJoins)
{
    expectRows("Same City", {QStringLiteral("ID"), QStringLiteral("Name")},
               {{v("10"), v("John Smith")}, {v("10"), v("Zoe")}, {v("11"), v("John Smith")}, {v("11"), v("Zoe")},
                {v("12"), v("anna")}});
}

TEST_F(QueryRunnerTest, NestedJoinsRunAsAccessNestsThem)
{
    expectRows("Pairs And Orders", {QStringLiteral("ID"), QStringLiteral("c.Name"), QStringLiteral("Same.Name")},
               {{v("10"), v("John Smith"), v("John Smith")},
                {v("11"), v("John Smith"), v("John Smith")},
                {v("10"), v("John Smith"), v("Zoe")},
                {v("11"), v("John Smith"), v("Zoe")},
                {v("12"), v("anna"), v("anna")},
                {std::nullopt, v("Bob"), std::nullopt},
                {std::nullopt, v("Zoe"), v("John Smith")},
                {std::nullopt, v("Zoe"), v("Zoe")}});
}

TEST_F(QueryRunnerTest, AmpersandTakesNullAsEmptyAndPlusPropagatesIt)
{
    expectRows("Labels", {QStringLiteral("Label"), QStringLiteral("Expr1000")},
               {{v("John Smith (Paris)"), v("Paris!")},
                {v("anna (berlin)"), v("berlin!")},
                {v("Bob ()"), std::nullopt},
                {v("Zoe (Paris)"), v("Paris!")}});
}

TEST_F(QueryRunnerTest, LikeUsesAccessWildcards)
{
    expectRows("Late Letters", {QStringLiteral("Name")}, {{v("John Smith")}, {v("Zoe")}});
}

TEST_F(QueryRunnerTest, DateLiteralsAndDatesKeepTheirTextForm)
{
    expectRows("Orders 2020", {QStringLiteral("ID"), QStringLiteral("OrderDate"), QStringLiteral("Y")},
               {{v("10"), v("1/15/2020"), v("2020")}, {v("12"), v("7/4/2020"), v("2020")}});
}

TEST_F(QueryRunnerTest, QueriesOnQueriesAndTopWithTies)
{
    expectRows("Big Totals", {QStringLiteral("Name")}, {{v("John Smith")}});
    expectRows("Top Orders", {QStringLiteral("Amount")}, {{v("100")}, {v("75")}, {v("75")}});
    expectRows("Top 30 Percent", {QStringLiteral("Amount")}, {{v("100")}, {v("75")}, {v("75")}});
    expectRows("Top 25 Percent", {QStringLiteral("Amount")}, {{v("100")}});
    expectRows("Any 50 Percent", {QStringLiteral("Amount")}, {{v("100")}, {v("50")}});
}

TEST_F(QueryRunnerTest, SubqueriesReadTheFilesTables)
{
    expectRows("Buyers By In", {QStringLiteral("Name")}, {{v("anna")}, {v("John Smith")}});
    expectRows("Big Buyers", {QStringLiteral("Name")}, {{v("John Smith")}});
    expectRows("Order Counts", {QStringLiteral("Name"), QStringLiteral("N")},
               {{v("anna"), v("1")}, {v("Bob"), v("0")}, {v("John Smith"), v("2")}, {v("Zoe"), v("0")}});
    // The average of 100, 50, 75 and 75 is 75.
    expectRows("Above Average", {QStringLiteral("ID")}, {{v("10")}});
}

TEST_F(QueryRunnerTest, IIfNzAndIn)
{
    expectRows("Places", {QStringLiteral("Name"), QStringLiteral("Place"), QStringLiteral("Nz City")},
               {{v("Bob"), v("none"), v("?")}, {v("Zoe"), v("Paris"), v("Paris")}});
}

TEST_F(QueryRunnerTest, ColumnsAreNamedAsAccessNamesThem)
{
    expectRows("Everything", {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("City")},
               {{v("2"), v("anna"), v("berlin")}});
    expectRows("Both IDs", {QStringLiteral("Customers.ID"), QStringLiteral("Orders.ID")}, {{v("2"), v("12")}});
}

TEST_F(QueryRunnerTest, DistinctRowKeepsOneRowPerSourceRecord)
{
    expectRows("Buyers", {QStringLiteral("Name")}, {{v("anna")}, {v("John Smith")}});
    expectRows("Buyer Per Order", {QStringLiteral("Name")}, {{v("anna")}, {v("John Smith")}, {v("John Smith")}});
    expectRows("Cities Ordered From", {QStringLiteral("City")}, {{v("berlin")}, {v("Paris")}});
}

TEST_F(QueryRunnerTest, CrosstabHasAColumnPerPivotValue)
{
    expectRows("Amount By Year",
               {QStringLiteral("CustomerID"), QStringLiteral("Orders"), QStringLiteral("2019"), QStringLiteral("2020"),
                QStringLiteral("2021")},
               {{v("1"), v("2"), std::nullopt, v("100"), v("50")},
                {v("2"), v("1"), std::nullopt, v("75"), std::nullopt},
                {v("9"), v("1"), v("75"), std::nullopt, std::nullopt}});
    expectRows("Amount In 2020 2022",
               {QStringLiteral("CustomerID"), QStringLiteral("Orders"), QStringLiteral("2022"), QStringLiteral("2020")},
               {{v("1"), v("2"), std::nullopt, v("100")},
                {v("2"), v("1"), std::nullopt, v("75")},
                {v("9"), v("1"), std::nullopt, std::nullopt}});
    expectRows("Customers By City",
               {QStringLiteral("Name"), QStringLiteral("<>"), QStringLiteral("berlin"), QStringLiteral("Paris")},
               {{v("anna"), std::nullopt, v("1"), std::nullopt},
                {v("Bob"), v("1"), std::nullopt, std::nullopt},
                {v("John Smith"), std::nullopt, std::nullopt, v("1")},
                {v("Zoe"), std::nullopt, std::nullopt, v("1")}});
}

TEST_F(QueryRunnerTest, UnionHalvesAreTranslatedAndJoined)
{
    expectRows("Names And Cities", {QStringLiteral("Word"), QStringLiteral("Kind")},
               {{v("anna"), v("n")}, {v("berlin"), v("c")}, {v("John Smith"), v("n")}, {v("Paris"), v("c")}});
    expectRows("Every City", {QStringLiteral("City")}, {{v("Paris")}, {v("Paris")}, {v("Paris")}, {v("Paris")}});
}

TEST_F(QueryRunnerTest, OutputAliasesNameOtherOutputColumns)
{
    expectRows("Alias Chain", {QStringLiteral("Twice"), QStringLiteral("Total"), QStringLiteral("Bonus")},
               {{v("200"), v("205"), v("5")}, {v("150"), v("155"), v("5")}});
}

TEST_F(QueryRunnerTest, SelectWithoutTablesGivesOneRow)
{
    expectRows("No Tables", {QStringLiteral("A"), QStringLiteral("B")}, {{v("x"), v("2")}});
}

TEST_F(QueryRunnerTest, DerivedTablesAreRead)
{
    // Customer 9's orders have no customer.
    expectRows("Big Spenders", {QStringLiteral("Name"), QStringLiteral("Total")},
               {{v("anna"), v("75")}, {v("John Smith"), v("150")}});
    expectRows("Small Orders", {QStringLiteral("ID")}, {{v("11")}, {v("12")}, {v("13")}});
    expectRows("Derived Halves", {QStringLiteral("Name")}, {{v("anna")}, {v("Zoe")}});
}

TEST_F(QueryRunnerTest, UnionPartsInParenthesesTableAndStar)
{
    expectRows("Alias Parts", {QStringLiteral("Big"), QStringLiteral("Next")}, {{v("2"), v("2")}, {v("10"), v("11")}});
    expectRows("Star Parts", {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("City")},
               {{v("1"), v("John Smith"), v("Paris")},
                {v("1"), v("John Smith"), v("Paris")},
                {v("2"), v("anna"), v("berlin")},
                {v("2"), v("anna"), v("berlin")},
                {v("3"), v("Bob"), std::nullopt},
                {v("4"), v("Zoe"), v("Paris")}});
}

TEST_F(QueryRunnerTest, QueriesAccessRefusesFailWithItsReason)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Own Alias", "Circular reference caused by alias 'Amount' in query definition's SELECT list."},
        {"Alias Loop", "Circular reference caused by alias 'A' in query definition's SELECT list."},
        {"Aggregate Where", "Cannot have aggregate function in WHERE clause (((Avg(Orders.Amount))>\"10\"))."},
        {"Constant Half", "Query input must contain at least one table or query."},
    };
    for (const auto &[query, reason] : cases)
        EXPECT_EQ(failure(query).toStdString(), reason) << query;
}

TEST(QueryRunnerComplex, AttachmentPartsGiveOneRowPerFile)
{
    DatabaseDesign design;
    design.format = AccessFormat::Ace14;
    TableDesign docs{QStringLiteral("Docs"), {column(QStringLiteral("Id"), ColumnType::Long),
                                              column(QStringLiteral("Files"), ColumnType::Attachment)}};
    docs.rows = {{qint64(1), AttachmentList{{QStringLiteral("a.txt"), QStringLiteral("txt"), QByteArray("hello"), false},
                                           {QStringLiteral("b.png"), QStringLiteral("png"), QByteArray("bye"), true}}},
                 {qint64(2), std::monostate{}},
                 {qint64(3), AttachmentList{{QStringLiteral("c.txt"), QStringLiteral("txt"), QByteArray("c"), false}}}};
    design.tables = {docs};
    QueryDesign texts = select("Doc Texts", {col("Docs.Id"), col("Files.FileName", "Name")}, "Docs");
    texts.where = QStringLiteral("Docs.Files.FileType = \"TXT\"");
    design.queries = {select("Doc Files", {col("Docs.Id"), col("Docs.Files"), col("Docs.Files.FileName"), col("[Docs].[Files].[FileType]")}, "Docs"),
                      texts};
    QTemporaryDir dir;
    const auto database = Database::open(writeDesign(dir, QStringLiteral("docs.accdb"), design));
    QueryRunner runner(*database);
    const QueryRows files = collectRows(runner, QStringLiteral("Doc Files"));
    EXPECT_EQ(files.columns, (QStringList{QStringLiteral("Id"), QStringLiteral("Files"), QStringLiteral("Files.FileName"),
                                          QStringLiteral("Files.FileType")}));
    EXPECT_EQ(files.rows, (Rows{{v("1"), v("a.txt, b.png"), v("a.txt"), v("txt")},
                                {v("1"), v("a.txt, b.png"), v("b.png"), v("png")},
                                {v("2"), v(""), std::nullopt, std::nullopt},
                                {v("3"), v("c.txt"), v("c.txt"), v("txt")}}));
    EXPECT_EQ(collectRows(runner, QStringLiteral("Doc Texts")).rows, (Rows{{v("1"), v("a.txt")}, {v("3"), v("c.txt")}}));
}

TEST_F(QueryRunnerTest, QueriesThatCannotRunSayWhy)
{
    EXPECT_EQ(failure("Own Function"), QStringLiteral("Undefined function 'MyFunc' in expression."));
    EXPECT_TRUE(failure("Asks").startsWith(QStringLiteral("No value given for one or more required parameters")));
    EXPECT_EQ(failure("Lost"), QStringLiteral("The input table or query 'Clients' cannot be found."));
    EXPECT_TRUE(failure("Elsewhere").contains(QStringLiteral("C:\\Data\\Other.mdb")));
    expectRows("Here", {QStringLiteral("Name")}, {{v("anna")}});
    EXPECT_TRUE(failure("Unknown Field").contains(QStringLiteral("Nickname")));
    EXPECT_TRUE(failure("Odd]name").startsWith(QStringLiteral("Syntax error in FROM clause")));
}

// Only the fields some query names are copied for running; every way of
// reading a table must still see what it reads.
TEST(QueryRunnerFields, QueriesSeeEveryFieldTheyRead)
{
    DatabaseDesign design;
    auto table = [](const char *name, const char *first, const char *second) {
        TableDesign t;
        t.name = QLatin1String(name);
        t.columns = {column(QLatin1String(first), ColumnType::Long), column(QLatin1String(second), ColumnType::Text)};
        t.rows = {{qint64(1), QStringLiteral("one")}, {qint64(2), QStringLiteral("two")}};
        return t;
    };
    // Counted only: no query names a field of it. Starred: read as "Starred.*".
    // Kept: read by a subquery. Named: one field named, one not.
    design.tables = {table("Counted", "C1", "C2"), table("Starred", "S1", "S2"), table("Kept", "K1", "K2"),
                     table("Named", "N1", "N2")};
    std::vector<QueryDesign> &q = design.queries;
    q.push_back(select("Count Only", {col("Count(*)", "Rows")}, "Counted"));
    q.push_back(select("Star", {col("Starred.*")}, "Starred"));
    QueryDesign exists = select("Exists Star", {col("N1")}, "Named");
    exists.where = QStringLiteral("Exists (SELECT K1 FROM Kept WHERE K2 = \"two\" AND Kept.K1 = Named.N1)");
    q.push_back(exists);
    QueryDesign product = select("Product", {col("[N1]*2", "Twice")}, "Named");
    q.push_back(product);
    QTemporaryDir dir;
    const std::unique_ptr<Database> database = Database::open(writeDesign(dir, QStringLiteral("fields.mdb"), design));
    QueryRunner runner(*database);
    const std::tuple<const char *, QStringList, Rows> cases[] = {
        {"Count Only", {QStringLiteral("Rows")}, {{v("2")}}},
        {"Star", {QStringLiteral("S1"), QStringLiteral("S2")}, {{v("1"), v("one")}, {v("2"), v("two")}}},
        {"Exists Star", {QStringLiteral("N1")}, {{v("2")}}},
        {"Product", {QStringLiteral("Twice")}, {{v("2")}, {v("4")}}},
    };
    for (const auto &[name, columns, rows] : cases) {
        QueryRows result;
        try {
            result = collectRows(runner, QLatin1String(name));
        } catch (const RuntimeError &e) {
            ADD_FAILURE() << name << ": " << e.description().toStdString();
        }
        EXPECT_EQ(result.columns, columns) << name;
        EXPECT_EQ(result.rows, rows) << name;
    }
}

// A table that fails part way through loading fails every query that reads
// it with its own failure; the other queries run.
TEST(QueryRunnerFailures, ATableThatFailsToLoadFailsOnlyItsQueries)
{
    DatabaseDesign design = runnerDatabase();
    design.queries = {select("Every Order", {col("ID")}, "Orders"), select("Order Sum", {col("Sum(Amount)", "Total")}, "Orders"),
                      select("Every Customer", {col("Name")}, "Customers")};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.mdb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(withPageBeyondEnd(buildFixture(design), QStringLiteral("Orders")));
    file.close();
    const std::unique_ptr<Database> database = Database::open(path);
    QueryRunner runner(*database);
    for (const char *query : {"Every Order", "Order Sum"}) {
        try {
            collectRows(runner, QLatin1String(query));
            ADD_FAILURE() << query << " ran";
        } catch (const AccessError &e) {
            EXPECT_EQ(e.kind(), AccessError::Kind::Damaged) << query;
            EXPECT_TRUE(e.description().contains(QStringLiteral("\"Orders\""))) << e.description().toStdString();
        }
    }
    EXPECT_EQ(collectRows(runner, QStringLiteral("Every Customer")).rows.size(), 4u);
}

// Values of every kind, for functions, aggregates and the text form of
// computed columns. Val has Nulls; the last row's date is before day 0.
TableDesign readings()
{
    TableDesign t;
    t.name = QStringLiteral("Readings");
    t.columns = {column(QStringLiteral("ID"), ColumnType::Long),         column(QStringLiteral("Grp"), ColumnType::Text),
                 column(QStringLiteral("Val"), ColumnType::Double),      column(QStringLiteral("At"), ColumnType::DateTime),
                 column(QStringLiteral("Price"), ColumnType::Currency), column(QStringLiteral("Flag"), ColumnType::Boolean)};
    t.rows = {{qint64(1), QStringLiteral("a"), 2.0, accessDate(QDate(2023, 3, 15), 12), CurrencyValue{15000}, true},
              {qint64(2), QStringLiteral("a"), 4.0, accessDate(QDate(2023, 1, 1)), CurrencyValue{22500}, false},
              {qint64(3), QStringLiteral("a"), std::monostate{}, accessDate(QDate(2024, 2, 28), 18, 30), CurrencyValue{100000}, true},
              {qint64(4), QStringLiteral("b"), 7.0, accessDate(QDate(2022, 12, 31)), CurrencyValue{1234567890123456}, false},
              {qint64(5), QStringLiteral("b"), 1.0, std::monostate{}, std::monostate{}, false},
              {qint64(6), QStringLiteral("c"), 5.0, accessDate(QDate(1899, 12, 29), 6), CurrencyValue{30000}, true}};
    return t;
}

// One query over Readings (or another source) and the rows it must give.
struct ValueCase
{
    const char *name;
    std::vector<QueryColumn> columns;
    const char *where;  // "" for all rows
    bool grouped;       // GROUP BY Grp, ordered by Grp; otherwise ordered by ID
    QStringList names;  // the result's column names
    Rows rows;
    const char *from = "Readings";
};

const std::vector<ValueCase> &valueCases()
{
    static const std::vector<ValueCase> cases = {
        // Sample spreads need two values; Nulls are left out.
        {"Spreads",
         {col("Grp"), col("StDev(Val)", "S"), col("StDevP(Val)", "SP"), col("Var(Val)", "V"), col("VarP(Val)", "VP")},
         "",
         true,
         {QStringLiteral("Grp"), QStringLiteral("S"), QStringLiteral("SP"), QStringLiteral("V"), QStringLiteral("VP")},
         {{v("a"), v("1.4142135623731"), v("1"), v("2"), v("1")},
          {v("b"), v("4.24264068711928"), v("3"), v("18"), v("9")},
          {v("c"), std::nullopt, v("0"), std::nullopt, v("0")}}},
        // First and Last take the first and last row's value, Null included,
        // in the column's type.
        {"Firsts",
         {col("Grp"), col("First(Val)", "FV"), col("Last(Val)", "LV"), col("First(At)", "FA"), col("Last(Price)", "LP"),
          col("Last(Flag)", "LF")},
         "",
         true,
         {QStringLiteral("Grp"), QStringLiteral("FV"), QStringLiteral("LV"), QStringLiteral("FA"), QStringLiteral("LP"),
          QStringLiteral("LF")},
         {{v("a"), v("2"), std::nullopt, v("3/15/2023 12:00:00 PM"), v("10"), v("True")},
          {v("b"), v("7"), v("1"), v("12/31/2022"), std::nullopt, v("False")},
          {v("c"), v("5"), v("5"), v("12/29/1899 6:00:00 AM"), v("3"), v("True")}}},
        {"Unnamed Aggregates",
         {col("Grp"), col("StDevP(Val)"), col("VarP([Val])"), col("Last(Readings.At)")},
         "Grp = 'c'",
         true,
         {QStringLiteral("Grp"), QStringLiteral("StDevPOfVal"), QStringLiteral("VarPOfVal"), QStringLiteral("LastOfAt")},
         {{v("c"), v("0"), v("0"), v("12/29/1899 6:00:00 AM")}}},
        // A Currency sum keeps all four decimals a Double would round away.
        {"Money",
         {col("Grp"), col("Sum(Price)", "Total"), col("Max(Price)", "Top"), col("Min(At)", "Earliest"),
          col("Max([At])", "Latest")},
         "",
         true,
         {QStringLiteral("Grp"), QStringLiteral("Total"), QStringLiteral("Top"), QStringLiteral("Earliest"),
          QStringLiteral("Latest")},
         {{v("a"), v("13.75"), v("10"), v("1/1/2023"), v("2/28/2024 6:30:00 PM")},
          {v("b"), v("123456789012.3456"), v("123456789012.3456"), v("12/31/2022"), v("12/31/2022")},
          {v("c"), v("3"), v("3"), v("12/29/1899 6:00:00 AM"), v("12/29/1899 6:00:00 AM")}}},
        // Expressions that give dates show as dates.
        {"Dates",
         {col("DateValue([At])", "D"), col("TimeValue([At])", "T"), col("DateAdd(\"m\",1,[At])", "Next"),
          col("DateSerial(2023,2,29)", "Serial"), col("TimeSerial(18,30,15)", "TS"),
          col("CDate(\"3/15/2023 6:30 PM\")", "C"), col("[At]+1", "Plus"), col("[At]-0.5", "Minus"),
          col("#1/2/2023#", "Literal"), col("IIf([Flag],[At],Null)", "IIf"), col("Nz([At],#1/1/2000#)", "Nz"),
          col("Int([At])", "Day"), col("DateValue(\"3/15/2023 6:30 PM\")", "FromText")},
         "ID = 1",
         false,
         {QStringLiteral("D"), QStringLiteral("T"), QStringLiteral("Next"), QStringLiteral("Serial"), QStringLiteral("TS"),
          QStringLiteral("C"), QStringLiteral("Plus"), QStringLiteral("Minus"), QStringLiteral("Literal"),
          QStringLiteral("IIf"), QStringLiteral("Nz"), QStringLiteral("Day"), QStringLiteral("FromText")},
         {{v("3/15/2023"), v("12:00:00 PM"), v("4/15/2023 12:00:00 PM"), v("3/1/2023"), v("6:30:15 PM"),
           v("3/15/2023 6:30:00 PM"), v("3/16/2023 12:00:00 PM"), v("3/15/2023"), v("1/2/2023"),
           v("3/15/2023 12:00:00 PM"), v("3/15/2023 12:00:00 PM"), v("3/15/2023"), v("3/15/2023")}}},
        // Before day 0 the time still counts forward from the day's start.
        {"Old Dates",
         {col("DateValue([At])", "D"), col("TimeValue([At])", "T"), col("DateAdd(\"h\",1,[At])", "Later"),
          col("Year([At]) & \"-\" & Month([At]) & \"-\" & Day([At]) & \" \" & Hour([At])", "Parts"),
          col("#12/29/1899 6:00#", "Literal")},
         "ID = 6",
         false,
         {QStringLiteral("D"), QStringLiteral("T"), QStringLiteral("Later"), QStringLiteral("Parts"),
          QStringLiteral("Literal")},
         {{v("12/29/1899"), v("6:00:00 AM"), v("12/29/1899 7:00:00 AM"), v("1899-12-29 6"),
           v("12/29/1899 6:00:00 AM")}}},
        // Two dates apart are days; a date's text form is not a number's.
        {"Date Arithmetic",
         {col("[At]-#3/14/2023#", "Days"), col("Format([At],\"Short Time\")", "ST"),
          col("Format([At],\"Long Time\")", "LT"), col("Format([At],\"Medium Date\")", "MD"),
          col("Format([At],\"dddd\"\", \"\"mmm d yyyy\")", "Quoted"), col("Format([At],\"h:mm AM/PM\")", "HM"),
          col("DatePart(\"ww\",[At])", "Week")},
         "ID = 1",
         false,
         {QStringLiteral("Days"), QStringLiteral("ST"), QStringLiteral("LT"), QStringLiteral("MD"),
          QStringLiteral("Quoted"), QStringLiteral("HM"), QStringLiteral("Week")},
         {{v("1.5"), v("12:00"), v("12:00:00 PM"), v("15-Mar-23"), v("Wednesday, Mar 15 2023"), v("12:00 PM"),
           v("11")}}},
        // Weeks start on the day the last argument names; DateDiff counts
        // the boundaries crossed.
        {"Weeks",
         {col("Weekday([At]) & \",\" & Weekday([At],2)", "Weekday"),
          col("DatePart(\"w\",[At],2) & \",\" & DatePart(\"ww\",[At],2)", "Part"),
          col("DateDiff(\"h\",#1/1/2023 10:59#,#1/1/2023 11:01#)", "Hours"),
          col("DateDiff(\"n\",#1/1/2023 10:59:59#,#1/1/2023 11:00:00#)", "Minutes"),
          col("DateDiff(\"w\",#1/1/2023#,#1/14/2023#)", "W"),
          col("DateDiff(\"ww\",#1/7/2023#,#1/8/2023#) & \",\" & DateDiff(\"ww\",#1/7/2023#,#1/8/2023#,2)", "WW")},
         "ID = 1",
         false,
         {QStringLiteral("Weekday"), QStringLiteral("Part"), QStringLiteral("Hours"), QStringLiteral("Minutes"),
          QStringLiteral("W"), QStringLiteral("WW")},
         {{v("4,3"), v("3,12"), v("1"), v("1"), v("1"), v("1,0")}}},
        // Currency, Yes/No and Single where Access types the result so; a
        // comparison is a number, -1 or 0.
        {"Typed",
         {col("CCur([Val]/3)", "Third"), col("CCur([Val]/3)*3", "Back"), col("[Val]>1", "Big"), col("[Val]=3", "Three"),
          col("IsNull([Val])", "Missing"), col("CBool([Val])", "B"), col("Not [Flag]", "NotFlag"),
          col("[Grp] Like \"a*\"", "Like"), col("[Val] Between 1 And 3", "Between"), col("[Val] In (1,2)", "In"),
          col("CSng([Val]/3)", "Single"), col("[Val]*2", "Twice"),
          col("IsDate([At])", "IsDate"), col("IsDate(\"3/15/2023\")", "TextDate"), col("IsDate(\"soon\")", "NoDate"),
          col("IsDate([Val])", "NumberDate")},
         "ID In (1, 3)",
         false,
         {QStringLiteral("Third"), QStringLiteral("Back"), QStringLiteral("Big"), QStringLiteral("Three"),
          QStringLiteral("Missing"), QStringLiteral("B"), QStringLiteral("NotFlag"), QStringLiteral("Like"),
          QStringLiteral("Between"), QStringLiteral("In"), QStringLiteral("Single"), QStringLiteral("Twice"),
          QStringLiteral("IsDate"), QStringLiteral("TextDate"), QStringLiteral("NoDate"), QStringLiteral("NumberDate")},
         {{v("0.6667"), v("2.0001"), v("-1"), v("0"), v("False"), v("True"), v("False"), v("-1"), v("-1"),
           v("-1"), v("0.6666667"), v("4"), v("True"), v("True"), v("False"), v("False")},
          {std::nullopt, std::nullopt, std::nullopt, std::nullopt, v("True"), std::nullopt, v("False"), v("-1"),
           std::nullopt, std::nullopt, std::nullopt, std::nullopt, v("True"), v("True"), v("False"), v("False")}}},
        // Text and number functions; the $ forms give what the plain ones give.
        {"Text Functions",
         {col("InStrRev(\"a-b-c\",\"-\")", "Rev"), col("InStrRev(\"a-b-c\",\"-\",3)", "RevFrom"),
          col("Str(5) & \"|\" & Str(-2.5)", "Str"), col("String(3,\"xy\") & String(2,65)", "String"),
          col("StrConv(\"hello wORLD\",3)", "Proper"), col("Exp(0) + Log(1)", "ExpLog"),
          col("MonthName(3) & \" \" & MonthName(3,True)", "Month"), col("WeekdayName(1) & \" \" & WeekdayName(1,True,2)", "Weekday"),
          col("Left$([Grp] & \"bc\",2) & Format$([At],\"yyyy\") & Trim$(\" x \")", "Dollar")},
         "ID = 1",
         false,
         {QStringLiteral("Rev"), QStringLiteral("RevFrom"), QStringLiteral("Str"), QStringLiteral("String"),
          QStringLiteral("Proper"), QStringLiteral("ExpLog"), QStringLiteral("Month"), QStringLiteral("Weekday"),
          QStringLiteral("Dollar")},
         {{v("4"), v("2"), v(" 5|-2.5"), v("xxxAA"), v("Hello World"), v("1"), v("March Mar"), v("Sunday Mon"),
           v("ab2023x")}}},
        // A query read by another keeps its computed columns' types.
        {"On Dates",
         {col("[D]"), col("Max([Next])", "Latest"), col("[Third]")},
         "",
         false,
         {QStringLiteral("D"), QStringLiteral("Latest"), QStringLiteral("Third")},
         {{v("3/15/2023"), v("4/15/2023 12:00:00 PM"), v("0.6667")}},
         "Dates, Typed"},
    };
    return cases;
}

// DISTINCT with TOP and ORDER BY: duplicates go first, TOP counts what is left.
struct DistinctTopCase
{
    const char *name;
    const char *column;
    const char *top;
    bool percent;
    bool descending;
    Rows rows;
};

const std::vector<DistinctTopCase> &distinctTopCases()
{
    static const std::vector<DistinctTopCase> cases = {
        {"Top 3 Groups", "Grp", "3", false, false, {{v("a")}, {v("b")}, {v("c")}}},
        {"Last 2 Groups", "Grp", "2", false, true, {{v("c")}, {v("b")}}},
        // Half of 3 distinct groups, rounded up.
        {"Half The Groups", "Grp", "50", true, false, {{v("a")}, {v("b")}}},
        {"Top 2 Flags", "Flag", "2", false, false, {{v("True")}, {v("False")}}},
    };
    return cases;
}

QueryDesign valueQuery(const ValueCase &c)
{
    QueryDesign q = queryDesign(c.name, Kind::Select);
    q.columns = c.columns;
    for (const QString &t : QString::fromUtf8(c.from).split(QStringLiteral(", ")))
        q.tables.push_back({t, {}, {}});
    q.where = QString::fromUtf8(c.where);
    if (c.grouped) {
        q.groupBy = {col("Grp")};
        q.orderBy = {{QStringLiteral("Grp"), false}};
    } else if (QLatin1String(c.from) == QLatin1String("Readings")) {
        q.orderBy = {{QStringLiteral("ID"), false}};
    }
    return q;
}

DatabaseDesign valuesDatabase()
{
    DatabaseDesign design;
    design.tables = {readings()};
    for (const ValueCase &c : valueCases())
        design.queries.push_back(valueQuery(c));
    // The latest reading per year: the crosstab's cells keep the date type.
    QueryDesign crosstab = queryDesign("Latest By Year", Kind::Crosstab);
    crosstab.tables = {{QStringLiteral("Readings"), {}, {}}};
    crosstab.columns = {{QStringLiteral("Max([At])"), QStringLiteral("Latest"), {}, 0},
                        {QStringLiteral("Grp"), {}, {}, 2},
                        {QStringLiteral("Year([At])"), {}, {}, 1}};
    crosstab.groupBy = {{QStringLiteral("Grp"), {}, {}, 2}, {QStringLiteral("Year([At])"), {}, {}, 1}};
    crosstab.orderBy = {{QStringLiteral("Grp"), false}};
    design.queries.push_back(crosstab);
    for (const DistinctTopCase &c : distinctTopCases()) {
        QueryDesign q = queryDesign(c.name, Kind::Select);
        q.tables = {{QStringLiteral("Readings"), {}, {}}};
        q.columns = {col(c.column)};
        q.distinct = QStringLiteral("DISTINCT");
        q.top = QString::fromUtf8(c.top);
        q.topPercent = c.percent;
        q.orderBy = {{QString::fromUtf8(c.column), c.descending}};
        design.queries.push_back(q);
    }
    return design;
}

TEST(QueryRunnerValues, FunctionsAggregatesAndTheTextFormOfTheirTypes)
{
    QTemporaryDir dir;
    const std::unique_ptr<Database> database = Database::open(writeDesign(dir, QStringLiteral("values.accdb"), valuesDatabase()));
    QueryRunner runner(*database);
    for (const ValueCase &c : valueCases()) {
        QueryRows result;
        try {
            result = collectRows(runner, QLatin1String(c.name));
        } catch (const RuntimeError &e) {
            ADD_FAILURE() << c.name << ": " << e.description().toStdString();
            continue;
        }
        EXPECT_EQ(result.columns, c.names) << c.name;
        EXPECT_EQ(result.rows, c.rows) << c.name;
    }
    for (const DistinctTopCase &c : distinctTopCases())
        EXPECT_EQ(collectRows(runner, QLatin1String(c.name)).rows, c.rows) << c.name;
    const QueryRows crosstab = collectRows(runner, QStringLiteral("Latest By Year"));
    EXPECT_EQ(crosstab.columns, (QStringList{QStringLiteral("Grp"), QStringLiteral("<>"), QStringLiteral("1899"),
                                             QStringLiteral("2022"), QStringLiteral("2023"), QStringLiteral("2024")}));
    EXPECT_EQ(crosstab.rows, (Rows{{v("a"), std::nullopt, std::nullopt, std::nullopt, v("3/15/2023 12:00:00 PM"),
                                    v("2/28/2024 6:30:00 PM")},
                                   {v("b"), std::nullopt, std::nullopt, v("12/31/2022"), std::nullopt, std::nullopt},
                                   {v("c"), std::nullopt, v("12/29/1899 6:00:00 AM"), std::nullopt, std::nullopt,
                                    std::nullopt}}));
}

} // namespace
} // namespace quarrow::test
