// Linked tables followed from a front-end to the back-ends beside it.

#include "access/accesserror.h"
#include "access/cursor.h"
#include "access/database.h"
#include "access/linkedtables.h"
#include "access/pagefile.h"
#include "damage.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace quarrow::test {
namespace {

// A table "name" of one text column, Name, holding `names`.
TableDesign namesTable(const QString &name, const QStringList &names)
{
    TableDesign t;
    t.name = name;
    t.columns = {column(QStringLiteral("Name"), ColumnType::Text)};
    for (const QString &n : names)
        t.rows.push_back({n});
    return t;
}

// A link as Access makes one to another Access database.
LinkedTableDesign accessLink(const QString &name, const QString &foreignName, const QString &stored)
{
    return {name, foreignName, stored, QStringLiteral(";DATABASE=") + stored};
}

DatabaseDesign databaseOf(std::vector<TableDesign> tables,
                          std::vector<LinkedTableDesign> links = {})
{
    DatabaseDesign design;
    design.format = AccessFormat::Jet4;
    design.tables = std::move(tables);
    design.linkedTables = std::move(links);
    return design;
}

QStringList namesIn(Cursor &cursor)
{
    QStringList names;
    for (; !cursor.eof(); cursor.moveNext())
        names << cursor.value(0).value_or(QStringLiteral("<null>"));
    return names;
}

class LinkedTablesTest : public ::testing::Test
{
protected:
    // Writes the design at `name` under the test's folder (sub-folders made).
    QString write(const QString &name, const DatabaseDesign &design)
    {
        const QString path = mDir.filePath(name);
        QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
        const WriteResult result = writeDatabase(design, path);
        EXPECT_TRUE(result.ok()) << name.toStdString() << ": " << result.error.toStdString();
        return path;
    }
    void writeBytes(const QString &name, const QByteArray &bytes)
    {
        QFile file(mDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The Name values of the front-end's table `table`, read through its links.
    QStringList namesThrough(const QString &frontEnd, const QString &table)
    {
        const auto database = Database::open(mDir.filePath(frontEnd));
        LinkedTables tables(*database);
        return namesIn(*tables.openTable(table));
    }
    // The failure of opening the front-end's table `table`.
    AccessError failureOf(const QString &frontEnd, const QString &table)
    {
        const auto database = Database::open(mDir.filePath(frontEnd));
        LinkedTables tables(*database);
        try {
            tables.openTable(table);
        } catch (const AccessError &error) {
            return error;
        }
        ADD_FAILURE() << table.toStdString() << " opened";
        return AccessError(AccessError::Kind::Damaged, QString());
    }
    QString folder() const { return mDir.path() + QLatin1Char('/'); }

    QTemporaryDir mDir;
};

TEST_F(LinkedTablesTest, BackEndIsFoundByItsStoredPathOrItsNameBesideTheFrontEnd)
{
    write(QStringLiteral("Sales_be.mdb"),
          databaseOf({namesTable(QStringLiteral("tblOrders"), {QStringLiteral("beside")})}));
    write(QStringLiteral("sales_BE.mdb"),
          databaseOf({namesTable(QStringLiteral("tblOrders"), {QStringLiteral("other case")})}));
    write(QStringLiteral("Archive.MDB"),
          databaseOf({namesTable(QStringLiteral("tblOrders"), {QStringLiteral("archive")})}));
    write(QStringLiteral("elsewhere/Sales_be.mdb"),
          databaseOf({namesTable(QStringLiteral("tblOrders"), {QStringLiteral("stored path")})}));
    write(QStringLiteral("sub/Sales_be.mdb"),
          databaseOf({namesTable(QStringLiteral("tblOrders"), {QStringLiteral("relative")})}));
    // A folder of the name the link asks for does not count.
    QDir().mkpath(mDir.filePath(QStringLiteral("archive.mdb")));
    struct Case
    {
        QString stored;
        const char *expected;
        bool inConnectOnly = false; // the path only in the connect string's DATABASE
    };
    const Case cases[] = {
        {QStringLiteral("C:\\Data\\Sales_be.mdb"), "beside"},
        {QStringLiteral("\\\\server\\share\\sales_BE.mdb"), "other case"}, // the exact name first
        {QStringLiteral("C:/Data/SALES_be.MDB"), "beside"}, // else ignoring case (first by name)
        {QStringLiteral("D:\\old\\archive.mdb"), "archive"},
        {mDir.filePath(QStringLiteral("elsewhere/Sales_be.mdb")), "stored path"},
        {QStringLiteral("sub/Sales_be.mdb"), "relative"}, // from the front-end's folder
        {QStringLiteral("/gone/Sales_be.mdb"), "beside"},
        {QStringLiteral("C:\\Data\\Archive.mdb"), "archive", true},
    };
    for (const Case &c : cases) {
        LinkedTableDesign link =
            accessLink(QStringLiteral("Orders"), QStringLiteral("tblOrders"), c.stored);
        if (c.inConnectOnly)
            link.database.clear();
        write(QStringLiteral("front.mdb"), databaseOf({}, {link}));
        EXPECT_EQ(namesThrough(QStringLiteral("front.mdb"), QStringLiteral("orders")),
                  QStringList{QLatin1String(c.expected)})
            << c.stored.toStdString();
    }
}

TEST_F(LinkedTablesTest, LinksAreFollowedOnwardFromEachBackEndsFolder)
{
    // front (app/) -> data/be.mdb by its stored path -> data/archive.mdb by
    // name, beside the back-end and not beside the front-end; the back-end's
    // "People" is linked back to the front-end's own table by a path relative
    // to the back-end.
    write(QStringLiteral("data/archive.mdb"),
          databaseOf({namesTable(QStringLiteral("Old Orders"), {QStringLiteral("1999")})}));
    write(QStringLiteral("data/be.mdb"),
          databaseOf({namesTable(QStringLiteral("Orders"), {QStringLiteral("2024")})},
                     {accessLink(QStringLiteral("Archived"), QStringLiteral("Old Orders"),
                                 QStringLiteral("C:\\Data\\archive.mdb")),
                      accessLink(QStringLiteral("People"), QStringLiteral("Customers"),
                                 QStringLiteral("../app/front.mdb"))}));
    const QString backEnd = mDir.filePath(QStringLiteral("data/be.mdb"));
    write(QStringLiteral("app/front.mdb"),
          databaseOf({namesTable(QStringLiteral("Customers"), {QStringLiteral("Ann")})},
                     {accessLink(QStringLiteral("Orders"), {}, backEnd),
                      accessLink(QStringLiteral("Old"), QStringLiteral("Archived"), backEnd),
                      accessLink(QStringLiteral("Buyers"), QStringLiteral("People"), backEnd)}));
    const auto database = Database::open(mDir.filePath(QStringLiteral("app/front.mdb")));
    LinkedTables tables(*database);
    EXPECT_EQ(namesIn(*tables.openTable(QStringLiteral("Orders"))),
              QStringList{QStringLiteral("2024")});
    EXPECT_EQ(namesIn(*tables.openTable(QStringLiteral("Old"))),
              QStringList{QStringLiteral("1999")});
    EXPECT_EQ(namesIn(*tables.openTable(QStringLiteral("Buyers"))),
              QStringList{QStringLiteral("Ann")});
    EXPECT_EQ(namesIn(*tables.openTable(QStringLiteral("Customers"))),
              QStringList{QStringLiteral("Ann")});
}

// A back-end protected by its own password opens with the passwords the
// front-end was opened with.
TEST_F(LinkedTablesTest, BackEndsTryThePasswordsTheFrontEndWasGiven)
{
    DatabaseDesign backEnd = databaseOf({namesTable(QStringLiteral("tblOrders"), {QStringLiteral("locked")})});
    backEnd.password = QStringLiteral("back");
    write(QStringLiteral("Sales_be.mdb"), backEnd);
    DatabaseDesign frontEnd = databaseOf({}, {accessLink(QStringLiteral("Orders"), QStringLiteral("tblOrders"),
                                                         QStringLiteral("C:\\Data\\Sales_be.mdb"))});
    frontEnd.password = QStringLiteral("front");
    write(QStringLiteral("Sales.mdb"), frontEnd);
    const auto open = [&](const QStringList &passwords) {
        OpenOptions options;
        for (const QString &password : passwords)
            options.passwords.emplace_back(password);
        return Database::open(mDir.filePath(QStringLiteral("Sales.mdb")), options);
    };

    const auto database = open({QStringLiteral("front"), QStringLiteral("back")});
    LinkedTables tables(*database);
    EXPECT_EQ(namesIn(*tables.openTable(QStringLiteral("Orders"))), QStringList{QStringLiteral("locked")});

    const auto frontOnly = open({QStringLiteral("front")});
    LinkedTables refused(*frontOnly);
    try {
        refused.openTable(QStringLiteral("Orders"));
        ADD_FAILURE() << "the back-end opened without its password";
    } catch (const AccessError &error) {
        EXPECT_EQ(error.kind(), AccessError::Kind::Password);
        EXPECT_TRUE(error.description().contains(QStringLiteral("Sales_be.mdb\" did not accept the password given")))
            << error.description().toStdString();
    }
}

TEST_F(LinkedTablesTest, EachBackEndIsOpenedOnce)
{
    write(QStringLiteral("be.mdb"),
          databaseOf({namesTable(QStringLiteral("A"), {}), namesTable(QStringLiteral("B"), {})}));
    writeBytes(QStringLiteral("broken.mdb"), nonDatabaseFile(4096, true));
    write(
        QStringLiteral("front.mdb"),
        databaseOf({}, {accessLink(QStringLiteral("A"), {}, QStringLiteral("C:\\x\\be.mdb")),
                        accessLink(QStringLiteral("B"), {}, QStringLiteral("C:\\y\\BE.mdb")),
                        accessLink(QStringLiteral("C"), {}, QStringLiteral("C:\\x\\broken.mdb")),
                        accessLink(QStringLiteral("D"), {}, QStringLiteral("C:\\x\\broken.mdb"))}));
    // Reads of a file's first bytes, by file name: the same for one open of
    // each file as for all the links to it.
    std::map<QString, int> headerReads;
    PageFile::setReadHookForTesting([&](const QString &path, int64_t offset) {
        if (offset == 0)
            ++headerReads[path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)];
    });
    Database::open(mDir.filePath(QStringLiteral("be.mdb")));
    EXPECT_THROW(Database::open(mDir.filePath(QStringLiteral("broken.mdb"))), AccessError);
    const std::map<QString, int> oneOpen = headerReads;
    headerReads.clear();
    {
        const auto database = Database::open(mDir.filePath(QStringLiteral("front.mdb")));
        LinkedTables tables(*database);
        tables.openTable(QStringLiteral("A"));
        tables.openTable(QStringLiteral("B"));
        for (const char *broken : {"C", "D"}) {
            try {
                tables.openTable(QLatin1String(broken));
                ADD_FAILURE() << broken << " opened";
            } catch (const AccessError &error) {
                EXPECT_EQ(error.kind(), AccessError::Kind::NotAccess) << broken;
            }
        }
    }
    PageFile::setReadHookForTesting({});
    EXPECT_EQ(headerReads[QStringLiteral("be.mdb")], oneOpen.at(QStringLiteral("be.mdb")));
    EXPECT_EQ(headerReads[QStringLiteral("broken.mdb")], oneOpen.at(QStringLiteral("broken.mdb")));
}

TEST_F(LinkedTablesTest, CirclesAndOverlongChainsAreRefused)
{
    // front "Orders" -> be "Orders" -> front "Orders".
    write(QStringLiteral("be.mdb"),
          databaseOf(
              {}, {accessLink(QStringLiteral("Orders"), {}, QStringLiteral("C:\\x\\front.mdb"))}));
    write(QStringLiteral("front.mdb"),
          databaseOf({},
                     {accessLink(QStringLiteral("Orders"), {}, QStringLiteral("C:\\x\\be.mdb")),
                      accessLink(QStringLiteral("Self"), {}, QStringLiteral("C:\\x\\front.mdb"))}));
    AccessError circle = failureOf(QStringLiteral("front.mdb"), QStringLiteral("Orders"));
    EXPECT_EQ(circle.kind(), AccessError::Kind::Unsupported);
    EXPECT_EQ(circle.description(),
              QStringLiteral("The linked table \"Orders\" is linked in a circle: "
                             "front.mdb \"Orders\" → be.mdb \"Orders\" → front.mdb \"Orders\"."));
    EXPECT_EQ(failureOf(QStringLiteral("front.mdb"), QStringLiteral("Self")).kind(),
              AccessError::Kind::Unsupported);

    // file0 -> file1 -> … -> fileN, whose table holds the rows.
    auto chain = [&](int links) {
        const QString prefix = QStringLiteral("chain%1_").arg(links);
        for (int i = 0; i < links; ++i)
            write(
                prefix + QString::number(i) + QStringLiteral(".mdb"),
                databaseOf({}, {accessLink(QStringLiteral("T"), {},
                                           QStringLiteral("C:\\") + prefix +
                                               QString::number(i + 1) + QStringLiteral(".mdb"))}));
        write(prefix + QString::number(links) + QStringLiteral(".mdb"),
              databaseOf({namesTable(QStringLiteral("T"), {QStringLiteral("end")})}));
        return prefix + QStringLiteral("0.mdb");
    };
    EXPECT_EQ(namesThrough(chain(LinkedTables::kMaxLinks), QStringLiteral("T")),
              QStringList{QStringLiteral("end")});
    const AccessError overlong = failureOf(chain(LinkedTables::kMaxLinks + 1), QStringLiteral("T"));
    EXPECT_EQ(overlong.kind(), AccessError::Kind::Unsupported);
    EXPECT_TRUE(overlong.description().contains(QStringLiteral("more than 16 files")))
        << overlong.description().toStdString();
}

TEST_F(LinkedTablesTest, FailuresNameTheLinkAndTheFileButNeverASecret)
{
    const QString secret = QStringLiteral("s3cret");
    DatabaseDesign locked = databaseOf({namesTable(QStringLiteral("tblOrders"), {})});
    locked.password = secret;
    write(QStringLiteral("Locked_be.mdb"), locked);
    write(QStringLiteral("Other_be.mdb"), databaseOf({namesTable(QStringLiteral("Else"), {})}));
    writeBytes(QStringLiteral("Notes_be.mdb"), nonDatabaseFile(8192, false));
    QDir().mkpath(mDir.filePath(QStringLiteral("Folder_be.mdb")));
    const QString stored = QStringLiteral("C:\\Data\\");
    struct Case
    {
        LinkedTableDesign link;
        AccessError::Kind kind;
        QStringList named; // in the description
    };
    const Case cases[] = {
        {accessLink(QStringLiteral("Orders"), {}, stored + QStringLiteral("Sales_be.mdb")),
         AccessError::Kind::NotFound,
         {QStringLiteral(
              "The linked table \"Orders\" has its rows in \"Sales_be.mdb\", which is not in ") +
          folder() + QStringLiteral(" (the link was made to C:\\Data\\Sales_be.mdb).")}},
        {accessLink(QStringLiteral("Orders"), {}, QStringLiteral("/srv/Sales_be.mdb")),
         AccessError::Kind::NotFound,
         {QStringLiteral("which is neither at /srv/Sales_be.mdb nor in ") + folder()}},
        {accessLink(QStringLiteral("Orders"), {}, stored + QStringLiteral("Folder_be.mdb")),
         AccessError::Kind::NotFound,
         {QStringLiteral("\"Folder_be.mdb\"")}},
        {{QStringLiteral("Orders"), {}, {}, {}},
         AccessError::Kind::NotFound,
         {QStringLiteral("does not say which file")}},
        {{QStringLiteral("Orders"),
          {},
          stored + QStringLiteral("Locked_be.mdb"),
          QStringLiteral("MS Access;PWD=s3cret;DATABASE=C:\\Data\\Locked_be.mdb")},
         AccessError::Kind::Password,
         {QStringLiteral("\"Orders\""), mDir.filePath(QStringLiteral("Locked_be.mdb"))}},
        {accessLink(QStringLiteral("Orders"), {}, stored + QStringLiteral("Notes_be.mdb")),
         AccessError::Kind::NotAccess,
         {QStringLiteral("\"Orders\""), mDir.filePath(QStringLiteral("Notes_be.mdb"))}},
        {accessLink(QStringLiteral("Orders"), QStringLiteral("tblOrders"),
                    stored + QStringLiteral("Other_be.mdb")),
         AccessError::Kind::NoSuchTable,
         {QStringLiteral("\"tblOrders\""), mDir.filePath(QStringLiteral("Other_be.mdb"))}},
        {{QStringLiteral("Orders"),
          QStringLiteral("dbo.Orders"),
          {},
          QStringLiteral("ODBC;DSN=Sales;UID=sa;PWD=s3cret;APP=Microsoft Office;DATABASE=Sales")},
         AccessError::Kind::Unsupported,
         {QStringLiteral("ODBC data source \"Sales\"")}},
        {{QStringLiteral("Orders"),
          QStringLiteral("dbo.Orders"),
          {},
          QStringLiteral("ODBC;DRIVER={SQL Server};SERVER=db1;UID=sa;PWD={s3cret;DSN=x}")},
         AccessError::Kind::Unsupported,
         {QStringLiteral("an ODBC data source;")}},
        {{QStringLiteral("Orders"), QStringLiteral("Sheet1$"),
          stored + QStringLiteral("Prices.xls"),
          QStringLiteral("Excel 8.0;HDR=YES;IMEX=2;PWD=s3cret;DATABASE=C:\\Data\\Prices.xls")},
         AccessError::Kind::Unsupported,
         {QStringLiteral("\"Sheet1$\" in \"Prices.xls\", a source of the kind \"Excel 8.0\"")}},
        {{QStringLiteral("Orders"), QStringLiteral("prices#csv"), QStringLiteral("C:\\Data"),
          QStringLiteral(
              "Text;DSN=Prices Link "
              "Specification;FMT=Delimited;HDR=NO;IMEX=2;CharacterSet=1252;DATABASE=C:\\Data")},
         AccessError::Kind::Unsupported,
         {QStringLiteral("\"Text\"")}},
        {{QStringLiteral("Orders"), QStringLiteral("PRICES"), QStringLiteral("C:\\Data"),
          QStringLiteral("dBase IV;DATABASE=C:\\Data")},
         AccessError::Kind::Unsupported,
         {QStringLiteral("\"dBase IV\"")}},
    };
    for (const Case &c : cases) {
        write(QStringLiteral("front.mdb"), databaseOf({}, {c.link}));
        const AccessError error = failureOf(QStringLiteral("front.mdb"), QStringLiteral("Orders"));
        const std::string what =
            c.link.connect.isEmpty() ? c.link.database.toStdString() : c.link.connect.toStdString();
        EXPECT_EQ(error.kind(), c.kind) << what << ": " << error.description().toStdString();
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("The linked table \"Orders\" ")))
            << what;
        for (const QString &named : c.named)
            EXPECT_TRUE(error.description().contains(named))
                << what << ": " << error.description().toStdString();
        EXPECT_FALSE(error.description().contains(secret)) << what;
        EXPECT_FALSE(error.description().contains(QStringLiteral("UID="))) << what;
    }
}

TEST_F(LinkedTablesTest, ALinkFollowedOnwardNamesTheFilesPassed)
{
    write(QStringLiteral("be.mdb"),
          databaseOf(
              {}, {accessLink(QStringLiteral("Orders"), {}, QStringLiteral("C:\\x\\gone.mdb"))}));
    write(QStringLiteral("front.mdb"),
          databaseOf({},
                     {accessLink(QStringLiteral("Orders"), {}, QStringLiteral("C:\\x\\be.mdb"))}));
    EXPECT_EQ(failureOf(QStringLiteral("front.mdb"), QStringLiteral("Orders")).description(),
              QStringLiteral("The linked table \"Orders\" (through be.mdb) has its rows in "
                             "\"gone.mdb\", which is not in ") +
                  folder() + QStringLiteral(" (the link was made to C:\\x\\gone.mdb)."));
}

} // namespace
} // namespace quarrow::test
