// The catalog (MSysObjects), saved queries (MSysQueries), the database
// password and the RC4 page encoding, checked with mdb-reader and mdbtools.

#include "accesswriter.h"
#include "oracles.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

// Builds a one-row table: an autonumber Long "ID" and a "Name" column left at ColumnDesign's
// default type. Callers rename it and set flags on the copy.
TableDesign smallTable(const QString &name)
{
    TableDesign t;
    t.name = name;
    ColumnDesign id;
    id.name = QStringLiteral("ID");
    id.type = ColumnType::Long;
    id.autoNumber = true;
    ColumnDesign text;
    text.name = QStringLiteral("Name");
    t.columns = {id, text};
    // Values follow column order, 1 for ID, then the name.
    t.rows = {Row{qint64(1), QStringLiteral("John")}};
    return t;
}

// Renders a mdb-reader JSON cell as text comparable with the mdbtools export. JSON numbers go
// through toInteger, so a flag of 8 prints as "8", and anything else goes through toString, which
// gives "" for null.
QString cell(const QJsonValue &v)
{
    if (v.isDouble())
        return QString::number(v.toInteger());
    return v.toString();
}

// Writes tables with and without hidden and system flags, a plain and a hidden append query, a
// file link, an ODBC link, three documents and two modules. It then checks each catalog row's
// type, flags and parent in both readers.
TEST(WriterCatalog, ObjectsCarryTheirTypeFlagsAndContainer)
{
    DatabaseDesign design;
    TableDesign hidden = smallTable(QStringLiteral("Hidden Table"));
    // The expectations below show hidden as flags 8 and accessSystem as flags 2.
    hidden.hidden = true;
    TableDesign system = smallTable(QStringLiteral("USysSettings"));
    system.accessSystem = true;
    design.tables = {smallTable(QStringLiteral("Customers")), hidden, system};
    QueryDesign select;
    select.name = QStringLiteral("All Customers");
    // Each table entry has three fields; only the first, the table name, is set.
    select.tables = {{QStringLiteral("Customers"), {}, {}}};
    select.selectAll = true;
    // Copies the select so the append query shares its table list and selectAll, then changes its
    // name and kind.
    QueryDesign append = select;
    append.name = QStringLiteral("Hidden Append");
    append.kind = QueryDesign::Kind::Append;
    append.target = QStringLiteral("Customers");
    // Hidden on an append query is expected as flags 72, not 8 alone.
    append.hidden = true;
    design.queries = {select, append};
    // The first link names a file and an empty connect string; the second has no file but an ODBC
    // connect string. They are expected as types 6 and 4.
    design.linkedTables = {{QStringLiteral("Linked Orders"),
                          QStringLiteral("Orders"),
                          QStringLiteral("C:\\data\\orders.mdb"),
                          {}},
                         {QStringLiteral("Remote"),
                          QStringLiteral("dbo.Remote"),
                          {},
                          QStringLiteral("ODBC;DSN=sales")}};
    // Only the form carries code; the report and macro pass nullopt.
    design.documents = {
        {DocumentDesign::Kind::Form, QStringLiteral("Main Form"), QStringLiteral("' form code")},
        {DocumentDesign::Kind::Report, QStringLiteral("Sales Report"), std::nullopt},
        {DocumentDesign::Kind::Macro, QStringLiteral("AutoExec"), std::nullopt}};
    // The standard and class modules are expected with the same type and parent.
    design.modules = {
        {ModuleDesign::Kind::Standard, QStringLiteral("Utilities"), QStringLiteral("' code")},
        {ModuleDesign::Kind::Class, QStringLiteral("clsOrder"), QStringLiteral("' code")}};
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("catalog.mdb"), design);
    ASSERT_FALSE(path.isEmpty());

    // name -> "Type Flags ParentId"
    const QString tables = QString::number(0x0F000001);
    // Values are signed 32-bit decimals as both readers print them; -2147483648 is the top bit
    // alone.
    const std::map<QString, QString> expected = {
        {QStringLiteral("Tables"), QStringLiteral("3 -2147483648 251658240")},
        {QStringLiteral("Forms"), QStringLiteral("3 0 251658240")},
        {QStringLiteral("MSysDb"), QStringLiteral("2 0 251658242")},
        {QStringLiteral("MSysObjects"), QStringLiteral("1 -2147483648 ") + tables},
        {QStringLiteral("MSysQueries"), QStringLiteral("1 -2147483648 ") + tables},
        {QStringLiteral("MSysAccessStorage"), QStringLiteral("1 10 ") + tables},
        {QStringLiteral("Customers"), QStringLiteral("1 0 ") + tables},
        {QStringLiteral("Hidden Table"), QStringLiteral("1 8 ") + tables},
        {QStringLiteral("USysSettings"), QStringLiteral("1 2 ") + tables},
        {QStringLiteral("All Customers"), QStringLiteral("5 0 ") + tables},
        {QStringLiteral("Hidden Append"), QStringLiteral("5 72 ") + tables},
        {QStringLiteral("Linked Orders"), QStringLiteral("6 0 ") + tables},
        {QStringLiteral("Remote"), QStringLiteral("4 0 ") + tables},
        {QStringLiteral("Main Form"), QStringLiteral("-32768 0 -2147483647")},
        {QStringLiteral("Sales Report"), QStringLiteral("-32764 0 -2147483646")},
        {QStringLiteral("AutoExec"), QStringLiteral("-32766 0 -2147483645")},
        {QStringLiteral("Utilities"), QStringLiteral("-32761 0 -2147483644")},
        {QStringLiteral("clsOrder"), QStringLiteral("-32761 0 -2147483644")},
    };
    std::map<QString, QString> fromReader;
    // --system is passed so the system table MSysObjects is present in the dump.
    for (const QJsonValue &r : readerRows(readWithMdbReader(path, {QStringLiteral("--system")}),
                                          QStringLiteral("MSysObjects"))) {
        const QJsonArray row = r.toArray(); // Id ParentId Name Type ... Flags(7)
        // Keyed by name, so a duplicate name would keep only its last row. The value is built in
        // the "Type Flags ParentId" order of the expectations.
        fromReader[row[2].toString()] =
            cell(row[3]) + QLatin1Char(' ') + cell(row[7]) + QLatin1Char(' ') + cell(row[1]);
    }
    std::map<QString, QString> fromTools;
    // mdbtools cells are already text, so the same columns are joined directly.
    for (const QStringList &row : exportTable(path, QStringLiteral("MSysObjects")))
        fromTools[row[2]] = row[3] + QLatin1Char(' ') + row[7] + QLatin1Char(' ') + row[1];
    // Only expected names are checked, and other catalog rows are ignored. A missing name reads
    // back as "" through operator[] and fails.
    for (const auto &[name, value] : expected) {
        EXPECT_EQ(fromReader[name], value) << name.toStdString() << " (mdb-reader)";
        EXPECT_EQ(fromTools[name], value) << name.toStdString() << " (mdbtools)";
    }
    // Linked tables keep their target.
    const std::vector<QStringList> catalog = exportTable(path, QStringLiteral("MSysObjects"));
    // The mdbtools export is searched again so that further columns of the file-link row can be
    // checked.
    const auto linked = std::find_if(catalog.begin(), catalog.end(), [](const QStringList &r) {
        return r[2] == QStringLiteral("Linked Orders");
    });
    ASSERT_NE(linked, catalog.end());
    // In the export, column 8 holds the linked database path and column 10 the table name inside
    // it.
    EXPECT_EQ((*linked)[8], QStringLiteral("C:\\data\\orders.mdb"));
    EXPECT_EQ((*linked)[10], QStringLiteral("Orders"));

    // Both readers list user tables (hidden ones too) but not system tables.
    const QStringList listed =
        QString::fromUtf8(runTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path}).out)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // With -1, mdb-tables prints one name per line. USysSettings, the MSys tables and both links
    // are expected to be absent, while the hidden table stays.
    EXPECT_EQ(listed, QStringList({QStringLiteral("Customers"), QStringLiteral("Hidden Table")}));
    const QJsonObject names = readWithMdbReader(path).value(QStringLiteral("names")).toObject();
    // mdb-reader's "normal" list must match mdbtools in content and order.
    EXPECT_EQ(names.value(QStringLiteral("normal")).toVariant().toStringList(), listed);
    // Links are listed separately under "linked". Only the file link is expected here, not the
    // ODBC one.
    EXPECT_EQ(names.value(QStringLiteral("linked")).toVariant().toStringList(),
              QStringList{QStringLiteral("Linked Orders")});
}

// A query and its MSysQueries rows as "Attribute|Flag|Name1|Name2|Expression".
struct QueryCase
{
    QueryDesign query;
    // Each string is one expected MSysQueries row, in the order the readers return it, with NULL
    // written as an empty field.
    std::vector<const char *> rows;
    // Converts the C strings so they compare directly with the joined rows built in the test.
    QStringList expected() const
    {
        QStringList out;
        for (const char *r : rows)
            out << QString::fromUtf8(r);
        return out;
    }
};

// Returns one case per query kind. The test writes them in this order and derives each object id
// from the case's index, so reordering cases changes which id each query gets.
std::vector<QueryCase> queryCases()
{
    // Makes a query design with only its name and kind set; each case fills in the rest.
    auto q = [](const char *name, QueryDesign::Kind kind) {
        QueryDesign design;
        design.name = QLatin1String(name);
        design.kind = kind;
        return design;
    };
    std::vector<QueryCase> cases;

    QueryDesign joins = q("Orders by Customer", QueryDesign::Kind::Select);
    // The expected rows give attribute 3 the flag 8 here. Top Percent gets 51, the union 2, the
    // select-all delete and make-table 1, and the other queries 0.
    joins.distinct = QStringLiteral("DISTINCTROW");
    // The alias "c" lands in Name2 of this table's attribute 5 row. The joins and columns refer to
    // the alias, not to the table name.
    joins.tables = {{QStringLiteral("Customers"), QStringLiteral("c"), {}},
                    {QStringLiteral("Orders"), {}, {}},
                    {QStringLiteral("Order Details"), {}, {}},
                    {QStringLiteral("Shippers"), {}, {}}};
    // Joins become attribute 7 rows whose flag is 1 for inner, 2 for left and 3 for right. The two
    // sides go in Name1 and Name2 and the condition goes in Expression.
    joins.joins = {{QueryJoin::Inner, QStringLiteral("c"), QStringLiteral("Orders"),
                    QStringLiteral("c.ID = Orders.CustomerID")},
                   {QueryJoin::Left, QStringLiteral("Orders"), QStringLiteral("Order Details"),
                    QStringLiteral("Orders.ID = [Order Details].OrderID")},
                   {QueryJoin::Right, QStringLiteral("Shippers"), QStringLiteral("Orders"),
                    QStringLiteral("Shippers.ID = Orders.ShipVia")}};
    // A column's alias goes to Name1 with the expression in Expression, as in "6|0|Total
    // Qty||Sum(...)". The trailing int stays 0 outside the crosstab case.
    joins.columns = {
        {QStringLiteral("c.Name"), {}, {}, 0},
        {QStringLiteral("Sum([Order Details].Quantity)"), QStringLiteral("Total Qty"), {}, 0}};
    joins.where = QStringLiteral("(((c.Name) Like \"john*\"))");
    joins.groupBy = {{QStringLiteral("c.Name"), {}, {}, 0}};
    joins.having = QStringLiteral("(((Sum([Order Details].Quantity))>10))");
    // true marks a descending term, stored as "D" in Name1 of its attribute 11 row; ascending
    // terms leave Name1 empty.
    joins.orderBy = {{QStringLiteral("c.Name"), false},
                     {QStringLiteral("Sum([Order Details].Quantity)"), true}};
    // Expected rows run in ascending attribute order, from 0 to a closing 255. Within one
    // attribute they keep design order.
    cases.push_back(
        {joins,
         {"0|0|||", "1|1|||", "3|8|||", "5|0|Customers|c|", "5|0|Orders||", "5|0|Order Details||",
          "5|0|Shippers||", "6|0|||c.Name", "6|0|Total Qty||Sum([Order Details].Quantity)",
          "7|1|c|Orders|c.ID = Orders.CustomerID",
          "7|2|Orders|Order Details|Orders.ID = [Order Details].OrderID",
          "7|3|Shippers|Orders|Shippers.ID = Orders.ShipVia", "8|0|||(((c.Name) Like \"john*\"))",
          "9|0|||c.Name", "10|0|||(((Sum([Order Details].Quantity))>10))", "11|0|||c.Name",
          "11|0|D||Sum([Order Details].Quantity)", "255|0|||"}});

    QueryDesign top = q("Top Percent", QueryDesign::Kind::Select);
    top.distinct = QStringLiteral("DISTINCT");
    // With DISTINCT and topPercent, the top value "25" becomes Name1 of the attribute 3 row with
    // flag 51.
    top.top = QStringLiteral("25");
    top.topPercent = true;
    top.selectAll = true;
    top.tables = {{QStringLiteral("Customers"), {}, {}}};
    // Parameters become attribute 2 rows whose flag is 10 for Text and 8 for DateTime. The size 50
    // does not appear in the row.
    top.parameters = {{QStringLiteral("Which Name"), QStringLiteral("Text"), 50},
                      {QStringLiteral("[Forms]![Main]![Since]"), QStringLiteral("DateTime"), 0}};
    top.where = QStringLiteral("Name = [Which Name]");
    cases.push_back({top,
                     {"0|0|||", "1|1|||", "2|10|Which Name||", "2|8|[Forms]![Main]![Since]||",
                      "3|51|25||", "5|0|Customers||", "8|0|||Name = [Which Name]", "255|0|||"}});

    QueryDesign unionQuery = q("All Names", QueryDesign::Kind::Union);
    // Each part becomes an attribute 5 row whose Name2 ends in the part's position, 1 then 2, and
    // whose Expression keeps the part's text. That includes the first part's trailing CRLF.
    unionQuery.unionParts = {QStringLiteral("SELECT Name FROM Customers\r\n"),
                             QStringLiteral("SELECT Name FROM Suppliers")};
    unionQuery.orderBy = {{QStringLiteral("Name"), false}};
    cases.push_back(
        {unionQuery,
         {"0|0|||", "1|9|||", "3|2|||", "5|0||X7YZ_____1|SELECT Name FROM Customers\r\n",
          "5|0||X7YZ_____2|SELECT Name FROM Suppliers", "11|0|||Name", "255|0|||"}});

    QueryDesign crosstab = q("Sales Crosstab", QueryDesign::Kind::Crosstab);
    crosstab.tables = {{QStringLiteral("Orders"), {}, {}}};
    // The trailing ints 2 and 1 reappear as the flags of the matching attribute 6 and attribute 9
    // rows.
    crosstab.columns = {{QStringLiteral("Sum(Amount)"), QStringLiteral("Total"), {}, 0},
                        {QStringLiteral("Customer"), {}, {}, 2},
                        {QStringLiteral("Format([OrderDate],\"yyyy\")"), {}, {}, 1}};
    crosstab.groupBy = {{QStringLiteral("Customer"), {}, {}, 2},
                        {QStringLiteral("Format([OrderDate],\"yyyy\")"), {}, {}, 1}};
    cases.push_back({crosstab,
                     {"0|0|||", "1|6|||", "3|0|||", "5|0|Orders||", "6|0|Total||Sum(Amount)",
                      "6|2|||Customer", "6|1|||Format([OrderDate],\"yyyy\")", "9|2|||Customer",
                      "9|1|||Format([OrderDate],\"yyyy\")", "255|0|||"}});

    QueryDesign append = q("Archive Orders", QueryDesign::Kind::Append);
    // The target table fills Name1 of the attribute 1 row, whose flag is the kind code, 3 for
    // append.
    append.target = QStringLiteral("Orders Archive");
    append.tables = {{QStringLiteral("Orders"), {}, {}}};
    // The third field, the target column "ID", goes to Name2 of the attribute 6 row.
    append.columns = {{QStringLiteral("Orders.ID"), {}, QStringLiteral("ID"), 0}};
    cases.push_back({append,
                     {"0|0|||", "1|3|Orders Archive||", "3|0|||", "5|0|Orders||",
                      "6|0||ID|Orders.ID", "255|0|||"}});

    QueryDesign update = q("Raise Prices", QueryDesign::Kind::Update);
    update.tables = {{QStringLiteral("Products"), {}, {}}};
    // For an update, the new value is the expression and the column it sets is the third field,
    // stored in Name2.
    update.columns = {{QStringLiteral("[Price]*1.1"), {}, QStringLiteral("Price"), 0}};
    update.where = QStringLiteral("Discontinued = False");
    cases.push_back({update,
                     {"0|0|||", "1|4|||", "3|0|||", "5|0|Products||", "6|0||Price|[Price]*1.1",
                      "8|0|||Discontinued = False", "255|0|||"}});

    QueryDesign del = q("Purge Old", QueryDesign::Kind::Delete);
    del.selectAll = true;
    del.tables = {{QStringLiteral("Orders"), {}, {}}};
    del.where = QStringLiteral("OrderDate < #1/1/2000#");
    cases.push_back({del,
                     {"0|0|||", "1|5|||", "3|1|||", "5|0|Orders||", "8|0|||OrderDate < #1/1/2000#",
                      "255|0|||"}});

    QueryDesign make = q("Make Backup", QueryDesign::Kind::MakeTable);
    make.target = QStringLiteral("Backup");
    // A make-table query puts the target table in Name1 and the target database in Name2 of the
    // attribute 1 row.
    make.targetDatabase = QStringLiteral("C:\\backup.mdb");
    make.selectAll = true;
    make.tables = {{QStringLiteral("Customers"), {}, {}}};
    cases.push_back(
        {make, {"0|0|||", "1|2|Backup|C:\\backup.mdb|", "3|1|||", "5|0|Customers||", "255|0|||"}});

    QueryDesign ddl = q("Create Index", QueryDesign::Kind::Ddl);
    // DDL and pass-through queries have no table rows; the whole SQL text is the attribute 1
    // expression.
    ddl.sql = QStringLiteral("CREATE INDEX ix ON Customers (Name);");
    cases.push_back({ddl, {"0|0|||", "1|7|||CREATE INDEX ix ON Customers (Name);", "255|0|||"}});

    QueryDesign pass = q("Server Johns", QueryDesign::Kind::PassThrough);
    pass.sql = QStringLiteral("SELECT * FROM people WHERE name = 'john'");
    // The connect string is stored in Name1 of the attribute 1 row, next to the SQL.
    pass.connect = QStringLiteral("ODBC;DSN=server;");
    cases.push_back(
        {pass,
         {"0|0|||", "1|8|ODBC;DSN=server;||SELECT * FROM people WHERE name = 'john'", "255|0|||"}});
    return cases;
}

// Writes every case into one file and compares each query's MSysQueries rows from both readers
// with its expected list. It then checks the Order bytes and what mdb-queries lists and rebuilds.
TEST(WriterCatalog, SavedQueriesOfEveryKindAreStoredAsAccessDoes)
{
    const std::vector<QueryCase> cases = queryCases();
    DatabaseDesign design;
    // Only Customers is created; the other table names appear only inside query rows.
    design.tables = {smallTable(QStringLiteral("Customers"))};
    for (const QueryCase &c : cases)
        design.queries.push_back(c.query);
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("queries.mdb"), design);
    ASSERT_FALSE(path.isEmpty());

    // ObjectId -> rows, from both readers, NULL as "".
    std::map<qint64, QStringList> fromReader;
    // Each query's Order values as hex strings, collected to check their byte layout below.
    std::map<qint64, QStringList> orders;
    for (const QJsonValue &r : readerRows(
             readWithMdbReader(path, {QStringLiteral("--tables"), QStringLiteral("MSysQueries")}),
             QStringLiteral("MSysQueries"))) {
        const QJsonArray row =
            r.toArray(); // ObjectId Attribute Order Name1 Name2 Expression Flag LvExtra
        // Rows are appended in the reader's order, so the comparison checks row order as well as
        // content. The fields are put in the expected Attribute, Flag, Name1, Name2, Expression
        // order.
        fromReader[row[0].toInteger()]
            << QStringList{cell(row[1]), cell(row[6]), cell(row[3]), cell(row[4]), cell(row[5])}
                   .join(QLatin1Char('|'));
        // mdb-reader reports the binary Order value as an object with a "hex" field.
        orders[row[0].toInteger()] << row[2].toObject().value(QStringLiteral("hex")).toString();
    }
    std::map<qint64, QStringList> fromTools;
    for (QStringList row : exportTable(path, QStringLiteral("MSysQueries"))) {
        for (QString &v : row)
            if (v == kNull)
                v.clear();
        fromTools[row[0].toLongLong()]
            << QStringList{row[1], row[6], row[3], row[4], row[5]}.join(QLatin1Char('|'));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        // Ids follow the queries' positions in design.queries, which were pushed in case order.
        const qint64 id = queryObjectId(int(i));
        EXPECT_EQ(fromReader[id], cases[i].expected())
            << cases[i].query.name.toStdString() << " (mdb-reader)";
        EXPECT_EQ(fromTools[id], cases[i].expected())
            << cases[i].query.name.toStdString() << " (mdbtools)";
    }
    // Order counts 1, 2, ... big-endian within each attribute (here: the FROM rows).
    EXPECT_EQ(orders[queryObjectId(0)].mid(3, 4),
              QStringList({QStringLiteral("00000001"), QStringLiteral("00000002"),
                           QStringLiteral("00000003"), QStringLiteral("00000004")}));

    QStringList names;
    for (const QueryCase &c : cases)
        names << c.query.name;
    // -L lists the saved queries and -1 prints one per line. Every query must appear, in the order
    // written.
    EXPECT_EQ(QString::fromUtf8(runTool(QStringLiteral("mdb-queries"),
                                        {QStringLiteral("-L"), QStringLiteral("-1"), path})
                                    .out)
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              names);
    // mdb-queries rebuilds only a rough SELECT; it must find the rows through the catalog.
    const QByteArray sql =
        runTool(QStringLiteral("mdb-queries"), {path, QStringLiteral("Top Percent")}).out;
    // Both fragments must come from catalog rows: the TOP/PERCENT attribute and the WHERE
    // expression.
    EXPECT_TRUE(sql.contains("TOP 25 PERCENT")) << sql.toStdString();
    EXPECT_TRUE(sql.contains("WHERE Name = [Which Name]")) << sql.toStdString();
}

// Covers no password, a non-ASCII password and a password with a page-encoding key. Each file must
// open in both readers, and page 2 must be encoded only when a key is set.
TEST(WriterCatalog, PasswordIsMaskedInTheHeaderAndPagesCanBeEncoded)
{
    struct Case
    {
        QString password;
        quint32 key;
    };
    // The second case mixes an apostrophe and a non-ASCII letter in the password to be masked.
    for (const Case &c : {Case{QString(), 0}, Case{QStringLiteral("john's Pässword"), 0},
                          Case{QStringLiteral("s3cret"), 0x5A17C0DE}}) {
        DatabaseDesign design;
        design.password = c.password;
        design.encodingKey = c.key;
        design.tables = {smallTable(QStringLiteral("Customers"))};
        QTemporaryDir dir;
        const QString path = writeFixture(dir, QStringLiteral("protected.mdb"), design);
        ASSERT_FALSE(path.isEmpty());
        const QJsonObject dump =
            readWithMdbReader(path, {QStringLiteral("--password"), c.password});
        ASSERT_FALSE(dump.contains(QStringLiteral("error")))
            << dump.value(QStringLiteral("error")).toString().toStdString();
        // No password must read back as a JSON null, not as an empty string.
        EXPECT_EQ(dump.value(QStringLiteral("password")),
                  c.password.isEmpty() ? QJsonValue() : QJsonValue(c.password));
        EXPECT_EQ(readerRows(dump, QStringLiteral("Customers"))[0].toArray()[1].toString(),
                  QStringLiteral("John"));
        // mdbtools ignores the password and decodes RC4-encoded pages itself.
        const std::vector<QStringList> rows = exportTable(path, QStringLiteral("Customers"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][1], QStringLiteral("John"));

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Page 2 starts at byte 8192 with 4096-byte pages. Unencoded, it begins with 0x02 and has
        // 'S' at offset 40, a pattern the encoded page is expected to break.
        const bool plainCatalog = bytes.at(2 * 4096) == 0x02 && bytes.at(2 * 4096 + 40) == 'S';
        EXPECT_EQ(plainCatalog, c.key == 0) << "page 2 must be encoded exactly when a key is set";
    }
}

// Writes one relationship over two column pairs from Orders to Customers. Checks that it becomes
// one MSysRelationships row per pair in both readers, plus a catalog object.
TEST(WriterCatalog, RelationshipsAreStoredAsRowsAndCatalogObjects)
{
    DatabaseDesign design;
    design.tables = {smallTable(QStringLiteral("Customers")), smallTable(QStringLiteral("Orders"))};
    design.relationships = {{QStringLiteral("CustomersOrders"),
                           QStringLiteral("Orders"),
                           {QStringLiteral("CustomerID"), QStringLiteral("Region")},
                           QStringLiteral("Customers"),
                           {QStringLiteral("ID"), QStringLiteral("Region")},
                           0x1100}};
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("relations.mdb"), design);
    ASSERT_FALSE(path.isEmpty());
    // ccolumn grbit icolumn szColumn szObject szReferencedColumn szReferencedObject szRelationship
    const QStringList expected = {
        QStringLiteral("2 4352 0 CustomerID Orders ID Customers CustomersOrders"),
        QStringLiteral("2 4352 1 Region Orders Region Customers CustomersOrders")};
    QStringList fromReader;
    for (const QJsonValue &r :
         readerRows(readWithMdbReader(
                        path, {QStringLiteral("--tables"), QStringLiteral("MSysRelationships")}),
                    QStringLiteral("MSysRelationships"))) {
        QStringList cells;
        // cell() turns numbers into integer text so the reader's rows join the same way as the
        // mdbtools ones.
        for (const QJsonValue &v : r.toArray())
            cells << cell(v);
        fromReader << cells.join(QLatin1Char(' '));
    }
    QStringList fromTools;
    for (const QStringList &row : exportTable(path, QStringLiteral("MSysRelationships")))
        fromTools << row.join(QLatin1Char(' '));
    EXPECT_EQ(fromReader, expected);
    EXPECT_EQ(fromTools, expected);
    bool listed = false;
    // The relationship must appear in MSysObjects as type 8 with parent 0x0F000003 in decimal;
    // once any row matches, listed stays true.
    for (const QStringList &row : exportTable(path, QStringLiteral("MSysObjects")))
        listed = listed || (row[2] == QStringLiteral("CustomersOrders") &&
                            row[3] == QStringLiteral("8") && row[1] == QString::number(0x0F000003));
    EXPECT_TRUE(listed);
}

// An Ace12 design with a password must fail to build, giving an empty result and an error that
// mentions Jet 4.
TEST(WriterCatalog, AceFilesRefuseHeaderPasswords)
{
    DatabaseDesign design;
    design.format = AccessFormat::Ace12;
    design.password = QStringLiteral("x");
    QString error;
    EXPECT_TRUE(buildDatabase(design, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("Jet 4"))) << error.toStdString();
}

} // namespace
} // namespace quarrow::test
