// The SQL text of saved queries, rebuilt from MSysQueries as Access shows it.

#include "access/database.h"
#include "query/savedquery.h"
#include "querydesigns.h"

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

using Kind = QueryDesign::Kind;

struct SqlCase
{
    QueryDesign query;
    const char *sql;
};

std::vector<SqlCase> sqlCases()
{
    std::vector<SqlCase> cases;

    QueryDesign joins = queryDesign("Orders by Customer", Kind::Select);
    joins.distinct = QStringLiteral("DISTINCTROW");
    joins.tables = {{QStringLiteral("Customers"), QStringLiteral("c"), {}},
                    {QStringLiteral("Orders"), {}, {}},
                    {QStringLiteral("Order Details"), {}, {}},
                    {QStringLiteral("Shippers"), {}, {}}};
    joins.joins = {{QueryJoin::Inner, QStringLiteral("c"), QStringLiteral("Orders"),
                    QStringLiteral("c.ID = Orders.CustomerID")},
                   {QueryJoin::Left, QStringLiteral("Orders"), QStringLiteral("Order Details"),
                    QStringLiteral("Orders.ID = [Order Details].OrderID")},
                   {QueryJoin::Right, QStringLiteral("Shippers"), QStringLiteral("Orders"),
                    QStringLiteral("Shippers.ID = Orders.ShipVia")}};
    joins.columns = {{QStringLiteral("c.Name"), {}, {}, 0},
                     {QStringLiteral("Sum([Order Details].Quantity)"), QStringLiteral("Total Qty"), {}, 0}};
    joins.where = QStringLiteral("(((c.Name) Like \"john*\"))");
    joins.groupBy = {{QStringLiteral("c.Name"), {}, {}, 0}};
    joins.having = QStringLiteral("(((Sum([Order Details].Quantity))>10))");
    joins.orderBy = {{QStringLiteral("c.Name"), false}, {QStringLiteral("Sum([Order Details].Quantity)"), true}};
    cases.push_back({joins,
                     "SELECT DISTINCTROW c.Name, Sum([Order Details].Quantity) AS [Total Qty]\r\n"
                     "FROM Shippers RIGHT JOIN ((Customers AS c INNER JOIN Orders ON c.ID = Orders.CustomerID) "
                     "LEFT JOIN [Order Details] ON Orders.ID = [Order Details].OrderID) "
                     "ON Shippers.ID = Orders.ShipVia\r\n"
                     "WHERE (((c.Name) Like \"john*\"))\r\n"
                     "GROUP BY c.Name\r\n"
                     "HAVING (((Sum([Order Details].Quantity))>10))\r\n"
                     "ORDER BY c.Name, Sum([Order Details].Quantity) DESC;\r\n"});

    // Two conditions between the same tables make one join; the newer shows first.
    QueryDesign twoKeys = queryDesign("Two Keys", Kind::Select);
    twoKeys.tables = {{QStringLiteral("Orders"), {}, {}}, {QStringLiteral("Customers"), {}, {}}};
    twoKeys.joins = {{QueryJoin::Left, QStringLiteral("Orders"), QStringLiteral("Customers"),
                      QStringLiteral("Orders.CustomerID = Customers.ID")},
                     {QueryJoin::Left, QStringLiteral("Orders"), QStringLiteral("Customers"),
                      QStringLiteral("Orders.Customer = Customers.Name")}};
    twoKeys.columns = {{QStringLiteral("Orders.ID"), {}, {}, 0}, {QStringLiteral("Customers.City"), {}, {}, 0}};
    twoKeys.ownerAccess = true;
    cases.push_back({twoKeys,
                     "SELECT Orders.ID, Customers.City\r\n"
                     "FROM Orders LEFT JOIN Customers ON (Orders.Customer = Customers.Name) AND "
                     "(Orders.CustomerID = Customers.ID)\r\n"
                     "WITH OWNERACCESS OPTION;\r\n"});

    QueryDesign top = queryDesign("Top Percent", Kind::Select);
    top.distinct = QStringLiteral("DISTINCT");
    top.top = QStringLiteral("25");
    top.topPercent = true;
    top.selectAll = true;
    top.columns = {{QStringLiteral("[Name] & \", \" & [City]"), QStringLiteral("Expr1"), {}, 0}};
    top.tables = {{QStringLiteral("Customers"), {}, {}}, {QStringLiteral("Shippers"), QStringLiteral("s"), {}}};
    top.parameters = {{QStringLiteral("Which Name"), QStringLiteral("Text"), 50},
                      {QStringLiteral("[Forms]![Main]![Since]"), QStringLiteral("DateTime"), 0},
                      {QStringLiteral("Forms!Sales by Year!Until"), QStringLiteral("Long"), 0}};
    top.where = QStringLiteral("Name = [Which Name]");
    cases.push_back({top,
                     "PARAMETERS [Which Name] Text ( 50 ), [Forms]![Main]![Since] DateTime, "
                     "[Forms]![Sales by Year]![Until] Long;\r\n"
                     "SELECT DISTINCT TOP 25 PERCENT [Name] & \", \" & [City] AS Expr1, *\r\n"
                     "FROM Customers, Shippers AS s\r\n"
                     "WHERE Name = [Which Name];\r\n"});

    QueryDesign unionQuery = queryDesign("All Names", Kind::Union);
    unionQuery.unionParts = {QStringLiteral("SELECT Name FROM Customers\r\n"),
                             QStringLiteral("SELECT Name FROM Suppliers")};
    unionQuery.orderBy = {{QStringLiteral("Name"), false}};
    cases.push_back({unionQuery, "SELECT Name FROM Customers\r\nUNION SELECT Name FROM Suppliers\r\n"
                                 "ORDER BY Name;\r\n"});

    QueryDesign unionAll = queryDesign("Every City", Kind::Union);
    unionAll.unionAll = true;
    unionAll.unionParts = {QStringLiteral("SELECT City FROM Customers"),
                           QStringLiteral("SELECT Company FROM Shippers")};
    cases.push_back({unionAll, "SELECT City FROM Customers\r\nUNION ALL SELECT Company FROM Shippers;\r\n"});

    QueryDesign crosstab = queryDesign("Sales Crosstab", Kind::Crosstab);
    crosstab.tables = {{QStringLiteral("Orders"), {}, {}}};
    crosstab.columns = {{QStringLiteral("Sum(Amount)"), QStringLiteral("Total"), {}, 0},
                        {QStringLiteral("Customer"), {}, {}, 2},
                        {QStringLiteral("Format([OrderDate],\"yyyy\")"), {}, {}, 1}};
    crosstab.where = QStringLiteral("Amount > 0");
    crosstab.groupBy = {{QStringLiteral("Customer"), {}, {}, 2},
                        {QStringLiteral("Format([OrderDate],\"yyyy\")"), {}, {}, 1}};
    crosstab.orderBy = {{QStringLiteral("Customer"), false}};
    cases.push_back({crosstab, "TRANSFORM Sum(Amount) AS Total\r\nSELECT Customer\r\nFROM Orders\r\n"
                               "WHERE Amount > 0\r\nGROUP BY Customer\r\nORDER BY Customer\r\n"
                               "PIVOT Format([OrderDate],\"yyyy\");\r\n"});

    // A join names an aliased table by its alias: "Table2" is the first
    // Table2, not the one called Table2_1.
    QueryDesign twoJoins = queryDesign("Crosstab Two Joins", Kind::Crosstab);
    twoJoins.tables = {{QStringLiteral("Table1"), {}, {}},
                       {QStringLiteral("Table2"), {}, {}},
                       {QStringLiteral("Table2"), QStringLiteral("Table2_1"), {}}};
    twoJoins.joins = {{QueryJoin::Inner, QStringLiteral("Table1"), QStringLiteral("Table2"),
                       QStringLiteral("[Table1].[col1]=[Table2].[col1]")},
                      {QueryJoin::Inner, QStringLiteral("Table2"), QStringLiteral("Table2_1"),
                       QStringLiteral("[Table2].[col1]=Table2_1.col3")}};
    twoJoins.columns = {{QStringLiteral("Count([Table2].[col2])"), QStringLiteral("CountOfcol2"), {}, 0},
                        {QStringLiteral("Table2_1.col1"), {}, {}, 2},
                        {QStringLiteral("[Table1].[col1]"), {}, {}, 1}};
    twoJoins.groupBy = {{QStringLiteral("Table2_1.col1"), {}, {}, 2}, {QStringLiteral("[Table1].[col1]"), {}, {}, 1}};
    cases.push_back({twoJoins, "TRANSFORM Count([Table2].[col2]) AS CountOfcol2\r\nSELECT Table2_1.col1\r\n"
                               "FROM (Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1]) "
                               "INNER JOIN Table2 AS Table2_1 ON [Table2].[col1]=Table2_1.col3\r\n"
                               "GROUP BY Table2_1.col1\r\nPIVOT [Table1].[col1];\r\n"});

    // A join whose sides are both joins already, and a table joined twice
    // under two aliases.
    QueryDesign nested = queryDesign("Nested Joins", Kind::Select);
    nested.tables = {{QStringLiteral("Customers"), {}, {}},
                     {QStringLiteral("Orders"), {}, {}},
                     {QStringLiteral("Shippers"), QStringLiteral("s1"), {}},
                     {QStringLiteral("Shippers"), QStringLiteral("s2"), {}}};
    nested.joins = {{QueryJoin::Inner, QStringLiteral("Customers"), QStringLiteral("Orders"),
                     QStringLiteral("Customers.ID = Orders.CustomerID")},
                    {QueryJoin::Left, QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s1.ID = s2.ID")},
                    {QueryJoin::Right, QStringLiteral("Orders"), QStringLiteral("s1"),
                     QStringLiteral("Orders.ShipVia = s1.ID")}};
    nested.columns = {{QStringLiteral("Customers.Name"), {}, {}, 0}, {QStringLiteral("s2.Company"), {}, {}, 0}};
    cases.push_back({nested, "SELECT Customers.Name, s2.Company\r\n"
                             "FROM (Customers INNER JOIN Orders ON Customers.ID = Orders.CustomerID) "
                             "RIGHT JOIN (Shippers AS s1 LEFT JOIN Shippers AS s2 ON s1.ID = s2.ID) "
                             "ON Orders.ShipVia = s1.ID;\r\n"});

    QueryDesign append = queryDesign("Archive Orders", Kind::Append);
    append.target = QStringLiteral("Orders Archive");
    append.tables = {{QStringLiteral("Orders"), {}, {}}};
    append.columns = {{QStringLiteral("Orders.ID"), {}, QStringLiteral("ID"), 0},
                      {QStringLiteral("Orders.Amount"), {}, QStringLiteral("Total"), 0}};
    append.where = QStringLiteral("Orders.Amount>100");
    cases.push_back({append, "INSERT INTO [Orders Archive] ( ID, Total )\r\nSELECT Orders.ID, Orders.Amount\r\n"
                             "FROM Orders\r\nWHERE Orders.Amount>100;\r\n"});

    // VALUES items carry flag 0x8000, stored in a 16-bit Integer.
    QueryDesign values = queryDesign("Add Shipper", Kind::Append);
    values.target = QStringLiteral("Shippers");
    values.columns = {{QStringLiteral("7"), {}, QStringLiteral("ID"), -32768},
                      {QStringLiteral("\"Speedy\""), {}, QStringLiteral("Company"), -32768}};
    cases.push_back({values, "INSERT INTO Shippers ( ID, Company )\r\nVALUES (7, \"Speedy\");\r\n"});

    QueryDesign update = queryDesign("Raise Prices", Kind::Update);
    update.tables = {{QStringLiteral("Products"), {}, {}}};
    update.columns = {{QStringLiteral("[Price]*1.1"), {}, QStringLiteral("Products.Price"), 0},
                      {QStringLiteral("False"), {}, QStringLiteral("Products.Discontinued"), 0}};
    update.where = QStringLiteral("Discontinued = False");
    cases.push_back({update, "UPDATE Products SET Products.Price = [Price]*1.1, Products.Discontinued = False\r\n"
                             "WHERE Discontinued = False;\r\n"});

    QueryDesign del = queryDesign("Purge Old", Kind::Delete);
    del.selectAll = true;
    del.tables = {{QStringLiteral("Orders"), {}, {}}};
    del.where = QStringLiteral("OrderDate < #1/1/2000#");
    cases.push_back({del, "DELETE *\r\nFROM Orders\r\nWHERE OrderDate < #1/1/2000#;\r\n"});

    QueryDesign delRow = queryDesign("Purge Details", Kind::Delete);
    delRow.distinct = QStringLiteral("DISTINCTROW");
    delRow.selectAll = true;
    delRow.columns = {{QStringLiteral("[Order Details].OrderID"), {}, {}, 0}};
    delRow.tables = {{QStringLiteral("Order Details"), {}, {}}};
    cases.push_back({delRow, "DELETE DISTINCTROW [Order Details].OrderID, *\r\nFROM [Order Details];\r\n"});

    QueryDesign make = queryDesign("Make Backup", Kind::MakeTable);
    make.target = QStringLiteral("Backup");
    make.targetDatabase = QStringLiteral("C:\\backup.mdb");
    make.selectAll = true;
    make.tables = {{QStringLiteral("Customers"), {}, {}}};
    cases.push_back({make, "SELECT * INTO Backup IN 'C:\\backup.mdb'\r\nFROM Customers;\r\n"});

    QueryDesign ddl = queryDesign("Create Index", Kind::Ddl);
    ddl.sql = QStringLiteral("CREATE INDEX ix ON Customers (Name);");
    cases.push_back({ddl, "CREATE INDEX ix ON Customers (Name);"});

    QueryDesign pass = queryDesign("Server Johns", Kind::PassThrough);
    pass.sql = QStringLiteral("SELECT * FROM people\r\nWHERE name = 'john'");
    pass.connect = QStringLiteral("ODBC;DSN=server;");
    cases.push_back({pass, "SELECT * FROM people\r\nWHERE name = 'john'"});
    return cases;
}

class SqlText : public ::testing::TestWithParam<AccessFormat>
{
};

TEST_P(SqlText, EveryQueryKindReadsAsAccessShowsIt)
{
    const std::vector<SqlCase> cases = sqlCases();
    DatabaseDesign design = salesDatabase(GetParam());
    for (const SqlCase &c : cases)
        design.queries.push_back(c.query);
    QTemporaryDir dir;
    const auto database = Database::open(writeDesign(dir, QStringLiteral("queries.accdb"), design));
    const std::vector<SavedQuery> queries = readSavedQueries(*database);

    ASSERT_EQ(queries.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(queries[i].name, cases[i].query.name);
        EXPECT_EQ(sqlText(queries[i]), QString::fromUtf8(cases[i].sql)) << cases[i].query.name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SqlText, ::testing::Values(AccessFormat::Jet4, AccessFormat::Ace12));

TEST(SavedQueries, KindsComeFromTheTypeRow)
{
    DatabaseDesign design = salesDatabase();
    const std::vector<SqlCase> cases = sqlCases();
    for (const SqlCase &c : cases)
        design.queries.push_back(c.query);
    QTemporaryDir dir;
    const auto database = Database::open(writeDesign(dir, QStringLiteral("kinds.mdb"), design));
    QStringList kinds;
    for (const SavedQuery &q : readSavedQueries(*database))
        kinds << kindName(q.kind);
    EXPECT_EQ(kinds.join(QLatin1Char(',')),
              QStringLiteral("select,select,select,union,union,crosstab,crosstab,select,append,append,update,delete,delete,"
                             "make-table,DDL,pass-through"));
}

TEST(SavedQueries, AFileWithoutQueriesHasNone)
{
    QTemporaryDir dir;
    const auto database = Database::open(writeDesign(dir, QStringLiteral("none.mdb"), salesDatabase()));
    EXPECT_TRUE(readSavedQueries(*database).empty());
}

} // namespace
} // namespace quarrow::test
