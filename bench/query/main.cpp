// bench_query [ORDERS] [--keep PATH]: writes a Northwind-like database
// (customers, products, orders and order details; ORDERS orders, 200000 by
// default) with a dozen typical saved queries, then searches it for a term
// that occurs nowhere and for one that can occur in every value, each with
// the table scope and with the query scope, and prints the times, their
// ratio and the file's size.

#include "accesswriter.h"
#include "databasedesign.h"
#include "search/filesearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace quarrow;

namespace {

class CountingEvents : public FileEvents
{
public:
    void hit(HitRow) override { ++hits; }
    void failure(const Failure &f) override
    {
        ++failures;
        std::printf("  failure at %d: %s\n", f.step, qPrintable(f.description));
    }
    int hits = 0;
    int failures = 0;
};

QueryDesign query(const char *name, const char *table)
{
    QueryDesign q;
    q.name = QLatin1String(name);
    q.tables = {{QLatin1String(table), {}, {}}};
    return q;
}

QueryColumn col(const char *expression, const char *alias = "")
{
    return {QLatin1String(expression), QLatin1String(alias), {}, 0};
}

DatabaseDesign design(int orders)
{
    const int customers = std::max(10, orders / 10);
    const int products = 2000;
    DatabaseDesign d;
    d.format = AccessFormat::Ace12;
    TableDesign c;
    c.name = QStringLiteral("Customers");
    c.columns = {column(QStringLiteral("CustomerID"), ColumnType::Long), column(QStringLiteral("CompanyName"), ColumnType::Text),
                 column(QStringLiteral("City"), ColumnType::Text), column(QStringLiteral("Country"), ColumnType::Text),
                 column(QStringLiteral("Notes"), ColumnType::Memo)};
    for (int i = 0; i < customers; ++i)
        c.rows.push_back({qint64(i), QStringLiteral("Company %1 Trading").arg(i), QStringLiteral("City %1").arg(i % 300),
                          QStringLiteral("Country %1").arg(i % 40),
                          QStringLiteral("Customer since %1; prefers deliveries in the morning, calls ahead.").arg(1990 + i % 30)});
    TableDesign p;
    p.name = QStringLiteral("Products");
    p.columns = {column(QStringLiteral("ProductID"), ColumnType::Long), column(QStringLiteral("ProductName"), ColumnType::Text),
                 column(QStringLiteral("UnitPrice"), ColumnType::Currency), column(QStringLiteral("Discontinued"), ColumnType::Boolean)};
    for (int i = 0; i < products; ++i)
        p.rows.push_back({qint64(i), QStringLiteral("Product %1").arg(i), CurrencyValue{qint64(10000 + i * 37)}, i % 9 == 0});
    TableDesign o;
    o.name = QStringLiteral("Orders");
    o.columns = {column(QStringLiteral("OrderID"), ColumnType::Long), column(QStringLiteral("CustomerID"), ColumnType::Long),
                 column(QStringLiteral("OrderDate"), ColumnType::DateTime), column(QStringLiteral("ShipCity"), ColumnType::Text),
                 column(QStringLiteral("Freight"), ColumnType::Double)};
    TableDesign od;
    od.name = QStringLiteral("Order Details");
    od.columns = {column(QStringLiteral("OrderID"), ColumnType::Long), column(QStringLiteral("ProductID"), ColumnType::Long),
                  column(QStringLiteral("Quantity"), ColumnType::Long), column(QStringLiteral("Discount"), ColumnType::Double)};
    for (int i = 0; i < orders; ++i) {
        o.rows.push_back({qint64(i), qint64(i % customers), DateTimeValue{double(35000 + i % 3000)},
                          QStringLiteral("City %1").arg(i % 300), double(i % 500) / 7.0});
        for (int k = 0; k < 2; ++k)
            od.rows.push_back({qint64(i), qint64((i * 7 + k) % products), qint64(1 + i % 20), double(k) / 20.0});
    }
    d.tables = {c, p, o, od};

    QueryDesign byCity = query("Customers by City", "Customers");
    byCity.columns = {col("City"), col("CompanyName")};
    byCity.orderBy = {{QStringLiteral("City"), false}, {QStringLiteral("CompanyName"), false}};
    QueryDesign expensive = query("Ten Most Expensive Products", "Products");
    expensive.top = QStringLiteral("10");
    expensive.columns = {col("ProductName"), col("UnitPrice")};
    expensive.orderBy = {{QStringLiteral("UnitPrice"), true}};
    QueryDesign current = query("Current Products", "Products");
    current.selectAll = true;
    current.where = QStringLiteral("Discontinued = False");
    QueryDesign orderInfo = query("Order Info", "Orders");
    orderInfo.tables.push_back({QStringLiteral("Customers"), {}, {}});
    orderInfo.joins = {{QueryJoin::Inner, QStringLiteral("Customers"), QStringLiteral("Orders"),
                        QStringLiteral("Customers.CustomerID = Orders.CustomerID")}};
    orderInfo.columns = {col("Orders.OrderID"), col("Customers.CompanyName"), col("Orders.OrderDate"),
                         col("[CompanyName] & \", \" & [ShipCity]", "ShipTo")};
    QueryDesign subtotals = query("Order Subtotals", "Order Details");
    subtotals.columns = {col("[Order Details].OrderID"), col("Sum(CCur([UnitPrice]*[Quantity]*(1-[Discount])))", "Subtotal")};
    subtotals.tables.push_back({QStringLiteral("Products"), {}, {}});
    subtotals.joins = {{QueryJoin::Inner, QStringLiteral("Products"), QStringLiteral("Order Details"),
                        QStringLiteral("Products.ProductID = [Order Details].ProductID")}};
    subtotals.groupBy = {col("[Order Details].OrderID")};
    QueryDesign bigOrders = query("Big Orders", "Order Subtotals");
    bigOrders.columns = {col("OrderID"), col("Subtotal")};
    bigOrders.where = QStringLiteral("Subtotal > 500");
    QueryDesign perYear = query("Orders per Year", "Orders");
    perYear.columns = {col("Year([OrderDate])", "OrderYear"), col("Count(OrderID)", "Orders")};
    perYear.groupBy = {col("Year([OrderDate])")};
    QueryDesign cityLike = query("C1 Cities", "Customers");
    cityLike.columns = {col("CompanyName"), col("City")};
    cityLike.where = QStringLiteral("City Like \"City 1*\"");
    QueryDesign month = query("March Orders", "Orders");
    month.columns = {col("OrderID"), col("Format([OrderDate],\"mmm yyyy\")", "Month")};
    month.where = QStringLiteral("Month([OrderDate]) = 3");
    QueryDesign freight = query("Freight Bands", "Orders");
    freight.columns = {col("OrderID"), col("IIf([Freight]>50,\"high\",\"low\")", "Band")};
    QueryDesign countries = query("Countries", "Customers");
    countries.distinct = QStringLiteral("DISTINCT");
    countries.columns = {col("Country")};
    QueryDesign crosstab = query("Quantity by Year", "Order Details");
    crosstab.kind = QueryDesign::Kind::Crosstab;
    crosstab.tables.push_back({QStringLiteral("Orders"), {}, {}});
    crosstab.joins = {{QueryJoin::Inner, QStringLiteral("Orders"), QStringLiteral("Order Details"),
                       QStringLiteral("Orders.OrderID = [Order Details].OrderID")}};
    crosstab.columns = {{QStringLiteral("Sum(Quantity)"), {}, {}, 0}, {QStringLiteral("ProductID"), {}, {}, 2},
                        {QStringLiteral("Year([OrderDate])"), {}, {}, 1}};
    crosstab.groupBy = {{QStringLiteral("ProductID"), {}, {}, 2}, {QStringLiteral("Year([OrderDate])"), {}, {}, 1}};
    d.queries = {byCity, expensive, current, orderInfo, subtotals, bigOrders, perYear, cityLike, month, freight, countries, crosstab};
    return d;
}

double timeScope(const QString &path, const QString &term, bool tables, bool queries, CountingEvents &events)
{
    SearchOptions o;
    o.term = term;
    o.regularTables = tables;
    o.queries = queries;
    TermMatcher matcher(o.activeTerms(), o.caseMode());
    QElapsedTimer timer;
    timer.start();
    searchFile(path, o, matcher, events);
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int orders = args.size() > 1 && !args[1].startsWith(QLatin1String("--")) ? args[1].toInt() : 200000;
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("northwind.accdb"));
    if (const qsizetype keep = args.indexOf(QStringLiteral("--keep")); keep > 0 && keep + 1 < args.size())
        path = args[keep + 1];
    const WriteResult written = writeDatabase(design(orders), path);
    if (!written.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(written.error));
        return 2;
    }
    std::printf("file: %.1f MB, %d orders, %d order details, 12 queries\n",
                double(QFileInfo(path).size()) / 1e6, orders, orders * 2);
    // A term that occurs nowhere (the table scope skips the columns it cannot
    // occur in), and one that can occur in every value.
    for (const QString &term : {QStringLiteral("QuarrowNeedle42"), QStringLiteral("7")}) {
        CountingEvents tableEvents, queryEvents;
        const double tables = timeScope(path, term, true, false, tableEvents);
        const double queries = timeScope(path, term, false, true, queryEvents);
        std::printf("term \"%s\": table scope %.2f s (%d hits), query scope %.2f s (%d hits, %d failures), ratio %.2f\n",
                    qPrintable(term), tables, tableEvents.hits, queries, queryEvents.hits, queryEvents.failures,
                    queries / tables);
    }
    return 0;
}
