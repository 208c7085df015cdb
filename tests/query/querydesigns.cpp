#include "querydesigns.h"

#include "accesswriter.h"

namespace quarrow::test {

namespace {

TableDesign table(const char *name, std::vector<ColumnDesign> columns)
{
    TableDesign t;
    t.name = QLatin1String(name);
    t.columns = std::move(columns);
    return t;
}

ColumnDesign text(const char *name)
{
    return {QLatin1String(name), ColumnType::Text};
}

ColumnDesign number(const char *name)
{
    return {QLatin1String(name), ColumnType::Long};
}

} // namespace

DatabaseDesign salesDatabase(AccessFormat format)
{
    DatabaseDesign design;
    design.format = format;
    design.tables = {
        table("Customers", {number("ID"), text("Name"), text("City")}),
        table("Orders", {number("ID"), number("CustomerID"), number("ShipVia"), number("Amount"),
                         text("Customer"), {QStringLiteral("OrderDate"), ColumnType::DateTime}}),
        table("Order Details", {number("OrderID"), number("Quantity")}),
        table("Shippers", {number("ID"), text("Company")}),
        table("Products", {number("ID"), {QStringLiteral("Price"), ColumnType::Currency},
                           {QStringLiteral("Discontinued"), ColumnType::Boolean}}),
        table("Suppliers", {number("ID"), text("Name")}),
    };
    return design;
}

QueryDesign queryDesign(const char *name, QueryDesign::Kind kind)
{
    QueryDesign q;
    q.name = QLatin1String(name);
    q.kind = kind;
    return q;
}

QString writeDesign(const QTemporaryDir &dir, const QString &name, const DatabaseDesign &design)
{
    const QString path = dir.filePath(name);
    const WriteResult result = writeDatabase(design, path);
    if (!result.ok())
        qFatal("fixture %s: %s", qPrintable(name), qPrintable(result.error));
    return path;
}

} // namespace quarrow::test
