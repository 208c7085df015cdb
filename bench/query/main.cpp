// bench_query [ORDERS] [--narrow] [--keep PATH]: writes a Northwind-like
// database (customers, products, orders, order details and employees with
// Northwind's fields; ORDERS orders, 500000 by default, about 100 MB) with a
// dozen typical saved queries, then searches it for a term that occurs
// nowhere and for one that can occur in every value, each with the table
// scope and with the query scope, and prints the times, their ratio and the
// file's size, and the peak memory of each search (run in a child process
// of its own). --narrow keeps only the fields the queries read.

#include "accesswriter.h"
#include "databasedesign.h"
#include "search/filesearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

TableDesign table(const char *name, std::initializer_list<std::pair<const char *, ColumnType>> columns)
{
    TableDesign t;
    t.name = QLatin1String(name);
    for (const auto &[column, type] : columns)
        t.columns.push_back(quarrow::column(column, type));
    return t;
}

// Northwind's tables and fields. Wide: the default, as real files are.
// Narrow: only the fields the queries read, the table scope's best case.
DatabaseDesign design(int orders, bool wide)
{
    const int customers = std::max(10, orders / 10);
    const int products = 2000;
    const int employees = 200;
    using T = ColumnType;
    DatabaseDesign d;
    d.format = AccessFormat::Ace12;
    TableDesign c = wide ? table("Customers", {{"CustomerID", T::Long}, {"CompanyName", T::Text}, {"ContactName", T::Text},
                                               {"ContactTitle", T::Text}, {"Address", T::Text}, {"City", T::Text},
                                               {"Region", T::Text}, {"PostalCode", T::Text}, {"Country", T::Text},
                                               {"Phone", T::Text}, {"Fax", T::Text}, {"Notes", T::Memo}})
                         : table("Customers", {{"CustomerID", T::Long}, {"CompanyName", T::Text}, {"City", T::Text},
                                               {"Country", T::Text}});
    for (int i = 0; i < customers; ++i) {
        const QString city = QStringLiteral("City %1").arg(i % 300);
        const QString country = QStringLiteral("Country %1").arg(i % 40);
        const QString company = QStringLiteral("Company %1 Trading").arg(i);
        if (wide)
            c.rows.push_back({qint64(i), company, QStringLiteral("Contact Person %1").arg(i), QStringLiteral("Sales Representative"),
                              QStringLiteral("%1 Obere Str.").arg(i % 997), city, std::monostate{}, QStringLiteral("%1").arg(10000 + i % 89999),
                              country, QStringLiteral("030-00%1").arg(i), QStringLiteral("030-01%1").arg(i),
                              QStringLiteral("Customer since %1; prefers deliveries in the morning, calls ahead.").arg(1990 + i % 30)});
        else
            c.rows.push_back({qint64(i), company, city, country});
    }
    TableDesign p = wide ? table("Products", {{"ProductID", T::Long}, {"ProductName", T::Text}, {"SupplierID", T::Long},
                                              {"CategoryID", T::Long}, {"QuantityPerUnit", T::Text}, {"UnitPrice", T::Currency},
                                              {"UnitsInStock", T::Integer}, {"UnitsOnOrder", T::Integer},
                                              {"ReorderLevel", T::Integer}, {"Discontinued", T::Boolean}})
                         : table("Products", {{"ProductID", T::Long}, {"ProductName", T::Text}, {"UnitPrice", T::Currency},
                                              {"Discontinued", T::Boolean}});
    for (int i = 0; i < products; ++i) {
        const CurrencyValue price{qint64(10000 + i * 37)};
        if (wide)
            p.rows.push_back({qint64(i), QStringLiteral("Product %1").arg(i), qint64(i % 29), qint64(i % 8),
                              QStringLiteral("%1 boxes x %2 bags").arg(1 + i % 50).arg(1 + i % 30), price, qint64(i % 120),
                              qint64(i % 40), qint64(i % 25), i % 9 == 0});
        else
            p.rows.push_back({qint64(i), QStringLiteral("Product %1").arg(i), price, i % 9 == 0});
    }
    TableDesign o = wide ? table("Orders", {{"OrderID", T::Long}, {"CustomerID", T::Long}, {"EmployeeID", T::Long},
                                            {"OrderDate", T::DateTime}, {"RequiredDate", T::DateTime}, {"ShippedDate", T::DateTime},
                                            {"ShipVia", T::Long}, {"Freight", T::Double}, {"ShipName", T::Text},
                                            {"ShipAddress", T::Text}, {"ShipCity", T::Text}, {"ShipRegion", T::Text},
                                            {"ShipPostalCode", T::Text}, {"ShipCountry", T::Text}})
                         : table("Orders", {{"OrderID", T::Long}, {"CustomerID", T::Long}, {"OrderDate", T::DateTime},
                                            {"ShipCity", T::Text}, {"Freight", T::Double}});
    TableDesign od = wide ? table("Order Details", {{"OrderID", T::Long}, {"ProductID", T::Long}, {"UnitPrice", T::Currency},
                                                    {"Quantity", T::Integer}, {"Discount", T::Single}})
                          : table("Order Details", {{"OrderID", T::Long}, {"ProductID", T::Long}, {"Quantity", T::Long},
                                                    {"Discount", T::Double}});
    for (int i = 0; i < orders; ++i) {
        const DateTimeValue ordered{double(35000 + i % 3000)};
        const QString city = QStringLiteral("City %1").arg(i % 300);
        const double freight = double(i % 500) / 7.0;
        if (wide)
            o.rows.push_back({qint64(i), qint64(i % customers), qint64(i % employees), ordered,
                              DateTimeValue{ordered.days + 28}, DateTimeValue{ordered.days + 3 + i % 9}, qint64(1 + i % 3),
                              freight, QStringLiteral("Company %1 Trading").arg(i % customers),
                              QStringLiteral("%1 Obere Str.").arg(i % 997), city, std::monostate{},
                              QStringLiteral("%1").arg(10000 + i % 89999), QStringLiteral("Country %1").arg(i % 40)});
        else
            o.rows.push_back({qint64(i), qint64(i % customers), ordered, city, freight});
        for (int k = 0; k < 2; ++k) {
            const qint64 product = (i * 7 + k) % products;
            if (wide)
                od.rows.push_back({qint64(i), product, CurrencyValue{10000 + product * 37}, qint64(1 + i % 20),
                                   double(k) / 20.0});
            else
                od.rows.push_back({qint64(i), product, qint64(1 + i % 20), double(k) / 20.0});
        }
    }
    d.tables = {c, p, o, od};
    if (wide) {
        TableDesign e = table("Employees", {{"EmployeeID", T::Long}, {"LastName", T::Text}, {"FirstName", T::Text},
                                            {"Title", T::Text}, {"BirthDate", T::DateTime}, {"HireDate", T::DateTime},
                                            {"Address", T::Text}, {"City", T::Text}, {"HomePhone", T::Text}, {"Notes", T::Memo}});
        for (int i = 0; i < employees; ++i)
            e.rows.push_back({qint64(i), QStringLiteral("Last%1").arg(i), QStringLiteral("First%1").arg(i),
                              QStringLiteral("Sales Representative"), DateTimeValue{double(20000 + i * 30)},
                              DateTimeValue{double(33000 + i * 10)}, QStringLiteral("%1 Sea Lane").arg(i),
                              QStringLiteral("City %1").arg(i % 300), QStringLiteral("(206) 555-%1").arg(1000 + i),
                              QStringLiteral("Education includes a BA in psychology; joined the company as a sales "
                                             "representative and was promoted to sales manager.")});
        d.tables.push_back(e);
    }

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
    subtotals.columns = {col("[Order Details].OrderID"),
                         col(wide ? "Sum(CCur([Order Details].[UnitPrice]*[Quantity]*(1-[Discount])))"
                                  : "Sum(CCur([UnitPrice]*[Quantity]*(1-[Discount])))",
                             "Subtotal")};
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

// The search of one scope, in this process: prints its time, hits and failures.
int searchMode(const QString &path, const QString &term, bool queries)
{
    CountingEvents events;
    SearchOptions o;
    o.term = term;
    o.regularTables = !queries;
    o.queries = queries;
    TermMatcher matcher(o.activeTerms(), o.caseMode());
    QElapsedTimer timer;
    timer.start();
    searchFile(path, o, matcher, events);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // The process's own peak (VmHWM): getrusage() would count what the
    // parent had before the exec as well.
    QFile status(QStringLiteral("/proc/self/status"));
    double peakMb = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peakMb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    std::printf("%.3f %d %d %.1f\n", seconds, events.hits, events.failures, peakMb);
    return 0;
}

struct Measured
{
    double seconds = 0;
    int hits = 0;
    int failures = 0;
    double peakMb = 0; // the child's peak resident memory
};

// Runs one scope's search in a child process of its own, so that its peak
// memory is its own and not the writer's.
Measured measure(const char *self, const QString &path, const QString &term, bool queries)
{
    Measured m;
    int out[2];
    if (pipe(out) != 0)
        return m;
    const QByteArray pathBytes = path.toLocal8Bit();
    const QByteArray termBytes = term.toUtf8();
    char *argv[] = {const_cast<char *>(self), const_cast<char *>("--search"), const_cast<char *>(pathBytes.constData()),
                    const_cast<char *>(termBytes.constData()), const_cast<char *>(queries ? "queries" : "tables"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    QByteArray printed;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, n);
    close(out[0]);
    if (spawned != 0)
        return m;
    int status = 0;
    waitpid(child, &status, 0);
    for (const QByteArray &line : printed.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && !line.contains(':')) {
            m.seconds = f[0].toDouble();
            m.hits = f[1].toInt();
            m.failures = f[2].toInt();
            m.peakMb = f[3].toDouble();
        } else if (!line.isEmpty()) {
            std::printf("  %s\n", line.constData());
        }
    }
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--search"))
        return searchMode(args[2], args[3], args[4] == QLatin1String("queries"));
    const int orders = args.size() > 1 && !args[1].startsWith(QLatin1String("--")) ? args[1].toInt() : 500000;
    const bool wide = !args.contains(QStringLiteral("--narrow"));
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("northwind.accdb"));
    if (const qsizetype keep = args.indexOf(QStringLiteral("--keep")); keep > 0 && keep + 1 < args.size())
        path = args[keep + 1];
    const WriteResult written = writeDatabase(design(orders, wide), path);
    if (!written.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(written.error));
        return 2;
    }
    std::printf("file: %.1f MB, %s tables, %d orders, %d order details, 12 queries\n",
                double(QFileInfo(path).size()) / 1e6, wide ? "wide" : "narrow", orders, orders * 2);
    std::fflush(stdout);
    // A term that occurs nowhere (the table scope skips the columns it cannot
    // occur in), and one that can occur in every value.
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    for (const QString &term : {QStringLiteral("QuarrowNeedle42"), QStringLiteral("7")}) {
        const Measured tables = measure(self.constData(), path, term, false);
        const Measured queries = measure(self.constData(), path, term, true);
        std::printf("term \"%s\": table scope %.2f s (%d hits, peak %.0f MB), query scope %.2f s (%d hits, %d failures, "
                    "peak %.0f MB), ratio %.2f\n",
                    qPrintable(term), tables.seconds, tables.hits, tables.peakMb, queries.seconds, queries.hits,
                    queries.failures, queries.peakMb, queries.seconds / tables.seconds);
        std::fflush(stdout);
    }
    return 0;
}
