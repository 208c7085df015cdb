// Which saved queries the views rowset lists.

#include "access/database.h"
#include "query/viewsrowset.h"
#include "querydesigns.h"

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

using Kind = QueryDesign::Kind;

QueryDesign selectFrom(const char *name, const char *table, const char *column)
{
    QueryDesign q = queryDesign(name, Kind::Select);
    q.tables = {{QLatin1String(table), {}, {}}};
    q.columns = {{QLatin1String(column), {}, {}, 0}};
    return q;
}

struct MembershipCase
{
    QueryDesign query;
    ViewExclusion expected;
};

std::vector<MembershipCase> membershipCases()
{
    std::vector<MembershipCase> cases;
    cases.push_back({selectFrom("Customer Names", "Customers", "Customers.Name"), ViewExclusion::None});

    QueryDesign declared = selectFrom("Named Customer", "Customers", "Name");
    declared.parameters = {{QStringLiteral("Which"), QStringLiteral("Text"), 20}};
    declared.where = QStringLiteral("Name = [Which]");
    cases.push_back({declared, ViewExclusion::Parameters});

    QueryDesign form = selectFrom("Form Order", "Orders", "ID");
    form.where = QStringLiteral("(((Orders.ID)=[Forms]![Orders]![OrderID]))");
    cases.push_back({form, ViewExclusion::Parameters});

    cases.push_back({selectFrom("Lost Table", "Customers Old", "Name"), ViewExclusion::Unresolved});

    QueryDesign unknownField = selectFrom("Unknown Field", "Customers", "Name");
    unknownField.where = QStringLiteral("[Nickname] Like \"J*\"");
    cases.push_back({unknownField, ViewExclusion::Unresolved});

    // Fields of the source, qualified names, the query's own aliases and
    // brackets inside literals all resolve.
    QueryDesign known = selectFrom("Known Fields", "Customers", "[Name] & \" [x]\"");
    known.columns.front().alias = QStringLiteral("Label");
    known.where = QStringLiteral("[City] = \"[Paris]\" And Customers.[Name] <> \"\"");
    known.orderBy = {{QStringLiteral("[Label]"), false}};
    cases.push_back({known, ViewExclusion::None});

    // Table.Field where the table has no such field asks for a value too.
    cases.push_back({selectFrom("Missing Column", "Customers", "Customers.Nickname"), ViewExclusion::Unresolved});
    QueryDesign aliased = selectFrom("Aliased Missing", "Customers", "C.[Nickname]");
    aliased.tables.front().alias = QStringLiteral("C");
    cases.push_back({aliased, ViewExclusion::Unresolved});
    QueryDesign aliasedKnown = aliased;
    aliasedKnown.name = QStringLiteral("Aliased Known");
    aliasedKnown.columns.front().expression = QStringLiteral("C.[Name]");
    aliasedKnown.where = QStringLiteral("[C].City <> \"C.Nickname\"");
    cases.push_back({aliasedKnown, ViewExclusion::None});

    // A query's unnamed calculation is named by Access (SumOfAmount).
    QueryDesign sums = selectFrom("Amount Sums", "Orders", "Sum(Orders.Amount)");
    sums.groupBy = {{QStringLiteral("Orders.Customer"), {}, {}, 0}};
    cases.push_back({sums, ViewExclusion::None});
    cases.push_back({selectFrom("On Sums", "Amount Sums", "[Amount Sums].SumOfAmount"), ViewExclusion::None});

    cases.push_back({selectFrom("On A View", "Customer Names", "Name"), ViewExclusion::None});
    cases.push_back({selectFrom("On A Procedure", "Named Customer", "Name"), ViewExclusion::Unresolved});

    QueryDesign unionQuery = queryDesign("All Names", Kind::Union);
    unionQuery.unionParts = {QStringLiteral("SELECT Name FROM Customers\r\n"),
                             QStringLiteral("SELECT Name FROM Suppliers")};
    cases.push_back({unionQuery, ViewExclusion::None});

    QueryDesign crosstab = queryDesign("Sales Crosstab", Kind::Crosstab);
    crosstab.tables = {{QStringLiteral("Orders"), {}, {}}};
    crosstab.columns = {{QStringLiteral("Sum(Amount)"), QStringLiteral("Total"), {}, 0},
                        {QStringLiteral("Customer"), {}, {}, 2},
                        {QStringLiteral("Year([OrderDate])"), {}, {}, 1}};
    crosstab.groupBy = {{QStringLiteral("Customer"), {}, {}, 2}, {QStringLiteral("Year([OrderDate])"), {}, {}, 1}};
    cases.push_back({crosstab, ViewExclusion::None});

    QueryDesign update = queryDesign("Raise Prices", Kind::Update);
    update.tables = {{QStringLiteral("Products"), {}, {}}};
    update.columns = {{QStringLiteral("[Price]*2"), {}, QStringLiteral("Price"), 0}};
    cases.push_back({update, ViewExclusion::NoRows});

    QueryDesign make = selectFrom("Make Copy", "Customers", "Name");
    make.kind = Kind::MakeTable;
    make.target = QStringLiteral("Copy");
    cases.push_back({make, ViewExclusion::NoRows});

    QueryDesign pass = queryDesign("Server Rows", Kind::PassThrough);
    pass.sql = QStringLiteral("SELECT * FROM t");
    pass.connect = QStringLiteral("ODBC;DSN=x;");
    cases.push_back({pass, ViewExclusion::NoRows});

    cases.push_back({selectFrom("~sq_fCustomers", "Customers", "Name"), ViewExclusion::RecordSource});
    return cases;
}

TEST(ViewsRowset, ListsRowReturningQueriesWithoutParametersWhoseNamesResolve)
{
    const std::vector<MembershipCase> cases = membershipCases();
    DatabaseDesign design = salesDatabase();
    for (const MembershipCase &c : cases)
        design.queries.push_back(c.query);
    QTemporaryDir dir;
    const auto database = Database::open(writeDesign(dir, QStringLiteral("views.mdb"), design));
    const std::vector<SavedQuery> queries = readSavedQueries(*database);
    const ViewsRowset rowset(*database, queries);

    ASSERT_EQ(queries.size(), cases.size());
    QStringList expectedViews;
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(int(rowset.exclusion(queries[i])), int(cases[i].expected)) << queries[i].name.toStdString();
        if (cases[i].expected == ViewExclusion::None)
            expectedViews << cases[i].query.name;
    }
    QStringList listed;
    for (const ViewEntry &v : viewsRowset(*database)) {
        listed << v.name;
        EXPECT_TRUE(v.definition.endsWith(QStringLiteral(";\r\n"))) << v.name.toStdString();
    }
    EXPECT_EQ(listed, expectedViews); // catalog order
}

TEST(ViewsRowset, ViewDefinitionIsTheSqlText)
{
    DatabaseDesign design = salesDatabase();
    design.queries = {selectFrom("Cities", "Customers", "City")};
    QTemporaryDir dir;
    const auto database = Database::open(writeDesign(dir, QStringLiteral("one.accdb"), design));
    const std::vector<ViewEntry> views = viewsRowset(*database);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].definition, QStringLiteral("SELECT City\r\nFROM Customers;\r\n"));
}

} // namespace
} // namespace quarrow::test
