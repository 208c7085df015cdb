// Saved queries of a front-end reading tables linked to a back-end beside it.

#include "access/database.h"
#include "query/queryrunner.h"
#include "querydesigns.h"
#include "queryrows.h"

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {


ColumnDesign longColumn(const char *name)
{
    return {QLatin1String(name), ColumnType::Long};
}

ColumnDesign textColumn(const char *name)
{
    return {QLatin1String(name), ColumnType::Text};
}

QueryColumn col(const char *expression, const char *alias = "")
{
    return {QString::fromUtf8(expression), QString::fromUtf8(alias), {}, 0};
}

// The orders, kept in the back-end as "tblOrders".
DatabaseDesign backEnd(AccessFormat format)
{
    TableDesign orders;
    orders.name = QStringLiteral("tblOrders");
    orders.columns = {longColumn("ID"), longColumn("CustomerID"), longColumn("Amount"),
                      textColumn("Note")};
    orders.rows = {{qint64(10), qint64(1), qint64(100), QStringLiteral("on time")},
                   {qint64(11), qint64(1), qint64(50), QStringLiteral("late")},
                   {qint64(12), qint64(2), qint64(75), QStringLiteral("late again")},
                   {qint64(13), qint64(3), qint64(5), QStringLiteral("late, small")},
                   {qint64(14), qint64(9), qint64(30), QStringLiteral("no customer")}};
    DatabaseDesign design;
    design.format = format;
    design.tables = {orders};
    return design;
}

// The customers and the queries; "Orders" is linked to the back-end by a
// Windows path, "Archive" to a file that is nowhere.
DatabaseDesign frontEnd(AccessFormat format, const QString &backEndName)
{
    TableDesign customers;
    customers.name = QStringLiteral("Customers");
    customers.columns = {longColumn("ID"), textColumn("Name"), textColumn("City")};
    customers.rows = {{qint64(1), QStringLiteral("John"), QStringLiteral("Paris")},
                      {qint64(2), QStringLiteral("Anna"), QStringLiteral("Berlin")},
                      {qint64(3), QStringLiteral("Bob"), QStringLiteral("Paris")}};
    DatabaseDesign design;
    design.format = format;
    design.tables = {customers};
    const QString stored = QStringLiteral("C:\\Data\\") + backEndName;
    design.linkedTables = {{QStringLiteral("Orders"), QStringLiteral("tblOrders"), stored,
                            QStringLiteral(";DATABASE=") + stored},
                           {QStringLiteral("Archive"), QStringLiteral("tblOrders"),
                            QStringLiteral("C:\\Data\\Archive.mdb"),
                            QStringLiteral(";DATABASE=C:\\Data\\Archive.mdb")}};

    QueryDesign totals = queryDesign("City Totals", QueryDesign::Kind::Select);
    totals.tables = {{QStringLiteral("Customers"), QStringLiteral("c"), {}},
                     {QStringLiteral("Orders"), QStringLiteral("o"), {}}};
    totals.joins = {{QueryJoin::Inner, QStringLiteral("c"), QStringLiteral("o"),
                     QStringLiteral("c.ID = o.CustomerID")}};
    totals.columns = {col("c.City"), col("Sum(o.Amount)", "Total")};
    totals.where = QStringLiteral("o.Amount >= 10");
    totals.groupBy = {col("c.City")};
    totals.orderBy = {{QStringLiteral("c.City"), false}};

    QueryDesign late = queryDesign("Late Orders", QueryDesign::Kind::Select);
    late.tables = {{QStringLiteral("Customers"), {}, {}}, {QStringLiteral("Orders"), {}, {}}};
    late.joins = {{QueryJoin::Left, QStringLiteral("Orders"), QStringLiteral("Customers"),
                   QStringLiteral("Orders.CustomerID = Customers.ID")}};
    late.columns = {col("Customers.Name"), col("Orders.Note")};
    late.where = QStringLiteral("Orders.Note Like \"late*\"");
    late.orderBy = {{QStringLiteral("Orders.ID"), false}};

    QueryDesign archived = queryDesign("Archived", QueryDesign::Kind::Select);
    archived.tables = {{QStringLiteral("Archive"), {}, {}}};
    archived.selectAll = true;
    design.queries = {totals, late, archived};
    return design;
}

std::optional<QString> v(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(LinkedQueries, QueriesJoinLocalAndLinkedTablesInEachFormat)
{
    struct Case
    {
        AccessFormat format;
        const char *extension;
    };
    const Case cases[] = {{AccessFormat::Jet3, ".mdb"},
                          {AccessFormat::Jet4, ".mdb"},
                          {AccessFormat::Ace12, ".accdb"}};
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString backEndName = QStringLiteral("Sales_be") + QLatin1String(c.extension);
        writeDesign(dir, backEndName, backEnd(c.format));
        const QString path = writeDesign(dir, QStringLiteral("Sales") + QLatin1String(c.extension),
                                         frontEnd(c.format, backEndName));
        const auto database = Database::open(path);
        QueryRunner runner(*database);
        const std::string what = backEndName.toStdString() + " " + std::to_string(int(c.format));

        const QueryRows totals = collectRows(runner, QStringLiteral("City Totals"));
        EXPECT_EQ(totals.columns, (QStringList{QStringLiteral("City"), QStringLiteral("Total")}))
            << what;
        EXPECT_EQ(totals.rows, (Rows{{v("Berlin"), v("75")}, {v("Paris"), v("150")}})) << what;

        const QueryRows late = collectRows(runner, QStringLiteral("Late Orders"));
        EXPECT_EQ(late.columns, (QStringList{QStringLiteral("Name"), QStringLiteral("Note")}))
            << what;
        EXPECT_EQ(late.rows, (Rows{{v("John"), v("late")},
                                   {v("Anna"), v("late again")},
                                   {v("Bob"), v("late, small")}}))
            << what;

        // The link to a file that is nowhere fails its query, naming the file
        // looked for and the folder; the others have run.
        try {
            collectRows(runner, QStringLiteral("Archived"));
            ADD_FAILURE() << what << ": a missing back-end gave rows";
        } catch (const RuntimeError &e) {
            EXPECT_EQ(e.description(),
                      QStringLiteral("The linked table \"Archive\" has its rows in "
                                     "\"Archive.mdb\", which is not in ") +
                          dir.path() +
                          QStringLiteral("/ (the link was made to C:\\Data\\Archive.mdb)."))
                << what;
        }
    }
}

// An attachment field of a linked table: its files are read from the
// back-end's own table of values, even when the front-end has attachment
// fields of its own whose ids the back-end's may share.
TEST(LinkedQueries, AttachmentsOfALinkedTableComeFromItsBackEnd)
{
    auto docs = [](const char *name, const char *file) {
        TableDesign t;
        t.name = QLatin1String(name);
        t.columns = {longColumn("Id"), {QStringLiteral("Files"), ColumnType::Attachment}};
        t.rows = {{qint64(1), AttachmentList{{QLatin1String(file), QStringLiteral("txt"), QByteArray("x"), false}}},
                  {qint64(2), AttachmentList{}}};
        return t;
    };
    QTemporaryDir dir;
    DatabaseDesign back;
    back.format = AccessFormat::Ace12;
    back.tables = {docs("Docs", "back.txt")};
    writeDesign(dir, QStringLiteral("Docs_be.accdb"), back);
    DatabaseDesign front;
    front.format = AccessFormat::Ace12;
    front.tables = {docs("Local", "front.txt")};
    front.linkedTables = {{QStringLiteral("Docs"), QStringLiteral("Docs"), QStringLiteral("C:\\Data\\Docs_be.accdb"),
                           QStringLiteral(";DATABASE=C:\\Data\\Docs_be.accdb")}};
    QueryDesign files = queryDesign("Doc Files", QueryDesign::Kind::Select);
    files.tables = {{QStringLiteral("Docs"), {}, {}}};
    files.columns = {col("Docs.Id"), col("Docs.Files.FileName")};
    QueryDesign local = files;
    local.name = QStringLiteral("Local Files");
    local.tables = {{QStringLiteral("Local"), {}, {}}};
    local.columns = {col("Local.Id"), col("Local.Files.FileName")};
    front.queries = {files, local};
    const auto database = Database::open(writeDesign(dir, QStringLiteral("Docs.accdb"), front));
    QueryRunner runner(*database);
    EXPECT_EQ(collectRows(runner, QStringLiteral("Doc Files")).rows, (Rows{{v("1"), v("back.txt")}, {v("2"), std::nullopt}}));
    EXPECT_EQ(collectRows(runner, QStringLiteral("Local Files")).rows, (Rows{{v("1"), v("front.txt")}, {v("2"), std::nullopt}}));
}

} // namespace
} // namespace quarrow::test
