#include "searchfixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

struct Result
{
    int status = -1;
    QString out;
    QString err;
};

class FindTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sDir = new QTemporaryDir;
        QDir(sDir->path()).mkpath(QStringLiteral("tree/sub"));
        sOrders =
            test::writeFixture(*sDir, QStringLiteral("tree/orders.mdb"), test::ordersDatabase());
        DatabaseDesign other;
        TableDesign people;
        people.name = QStringLiteral("People");
        people.columns = {{QStringLiteral("Name"), ColumnType::Text}};
        people.rows = {{QStringLiteral("Jóhn Ünderwood")}, {QStringLiteral("JOHN")}};
        other.format = AccessFormat::Ace12;
        other.tables = {people};
        sPeople = test::writeFixture(*sDir, QStringLiteral("tree/sub/people.accdb"), other);
        test::writeFixture(*sDir, QStringLiteral("tree/~$lock.accdb"), other);
        test::writeFixture(*sDir, QStringLiteral("tree/.hidden.mdb"), other);
        test::writeFixture(*sDir, QStringLiteral("tree/copy.mdb.bak"), other);
    }
    static void TearDownTestSuite() { delete sDir; }

    Result find(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess p;
        p.start(QStringLiteral(QUARROW_FIND), arguments);
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    static QString tree() { return sDir->filePath(QStringLiteral("tree")); }

    static QTemporaryDir *sDir;
    static QString sOrders;
    static QString sPeople;
};

QTemporaryDir *FindTest::sDir = nullptr;
QString FindTest::sOrders;
QString FindTest::sPeople;

TEST_F(FindTest, FolderIsSearchedByTheFolderRules)
{
    const Result r = find({QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("-e"),
                           QStringLiteral("john"), tree()});
    // orders.mdb's table "Odd]order" fails, so the status is 2 despite the hits.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, sOrders + QStringLiteral("\tJohn Smith\tOrders\tCustomer\n") + sOrders +
                         QStringLiteral("\tOrdered by john\tOrders\tNote\n") + sPeople +
                         QStringLiteral("\tJOHN\tPeople\tName\n"));
    EXPECT_TRUE(r.err.startsWith(sOrders + QStringLiteral(": "))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("lock")));
}

TEST_F(FindTest, ExitStatuses)
{
    EXPECT_EQ(find({QStringLiteral("-e"), QStringLiteral("JOHN"), sPeople}).status, 0);
    EXPECT_EQ(find({QStringLiteral("-e"), QStringLiteral("nowhere"), sPeople}).status, 1);
    const Result missing =
        find({QStringLiteral("-e"), QStringLiteral("x"), sDir->filePath(QStringLiteral("no.mdb"))});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("no.mdb: "))) << missing.err.toStdString();

    const Result blank = find({QStringLiteral("-e"), QStringLiteral("   "), sPeople});
    EXPECT_EQ(blank.status, 2);
    EXPECT_TRUE(blank.err.contains(QStringLiteral("You forgot to input search text")));
    EXPECT_EQ(find({sPeople}).status, 2);
    EXPECT_EQ(find({QStringLiteral("-e"), QStringLiteral("x")}).status, 2);
    EXPECT_EQ(find({QStringLiteral("--format"), QStringLiteral("xml"), QStringLiteral("-e"),
                    QStringLiteral("x"), sPeople})
                  .status,
              2);
    EXPECT_EQ(find({QStringLiteral("-j"), QStringLiteral("many"), QStringLiteral("-e"),
                    QStringLiteral("x"), sPeople})
                  .status,
              2);
}

TEST_F(FindTest, CaseTermsAndTermFiles)
{
    const QStringList tsv{QStringLiteral("--format"), QStringLiteral("tsv")};
    // Ignore case folds accented capitals too; match case does not.
    EXPECT_EQ(find(tsv + QStringList{QStringLiteral("-e"), QStringLiteral("ÜNDER"), sPeople}).out,
              sPeople + QStringLiteral("\tJóhn Ünderwood\tPeople\tName\n"));
    EXPECT_EQ(find(tsv + QStringList{QStringLiteral("-c"), QStringLiteral("-e"),
                                     QStringLiteral("ünder"), sPeople})
                  .status,
              1);

    // Several terms: one row per matching term, in term order, duplicates kept.
    const QString termFile = sDir->filePath(QStringLiteral("terms.txt"));
    QFile f(termFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("john\r\n\r\n   \r\nwood\r\n");
    f.close();
    const Result r = find(tsv + QStringList{QStringLiteral("-e"), QStringLiteral("JOHN"),
                                            QStringLiteral("-f"), termFile, sPeople});
    EXPECT_EQ(r.out, sPeople + QStringLiteral("\tJóhn Ünderwood\tPeople\tName\n") + sPeople +
                         QStringLiteral("\tJOHN\tPeople\tName\n") + sPeople +
                         QStringLiteral("\tJOHN\tPeople\tName\n"));

    // A UTF-8 list (as written on Linux) finds its accented terms.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("\xc3\xbcnder\n\xe6\x9d\xb1\xe4\xba\xac\n");
    f.close();
    EXPECT_EQ(find(tsv + QStringList{QStringLiteral("-f"), termFile, sPeople}).out,
              sPeople + QStringLiteral("\tJóhn Ünderwood\tPeople\tName\n"));
}

TEST_F(FindTest, FormatsAndPathsFromStandardInput)
{
    const QByteArray paths = (sPeople + QLatin1Char('\n') + sPeople + QLatin1Char('\n')).toUtf8();
    const Result json =
        find({QStringLiteral("--format"), QStringLiteral("jsonl"), QStringLiteral("-e"),
              QStringLiteral("JOHN"), QStringLiteral("-c"), QStringLiteral("-")},
             paths);
    EXPECT_EQ(json.status, 0);
    const QString line = QStringLiteral("{\"field\":\"Name\",\"file\":\"") + sPeople +
                         QStringLiteral("\",\"table\":\"People\",\"text\":\"JOHN\"}\n");
    EXPECT_EQ(json.out, line + line);

    const Result text = find({QStringLiteral("-e"), QStringLiteral("wood"), sPeople});
    EXPECT_EQ(text.out, sPeople + QStringLiteral(": People.Name: Jóhn Ünderwood\n"));
}

TEST_F(FindTest, ScopesAndJobs)
{
    const QStringList base{QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("-e"),
                           QStringLiteral("logged"), sOrders};
    EXPECT_EQ(find(base).status, 2) << "regular tables only: no hit, one broken table";
    const Result system = find(base + QStringList{QStringLiteral("--system")});
    EXPECT_EQ(system.out, sOrders + QStringLiteral("\torder logged\tMSysCustomLog\tEntry\n"));
    EXPECT_TRUE(system.err.isEmpty()) << system.err.toStdString();

    const Result all = find(base + QStringList{QStringLiteral("--all")});
    EXPECT_TRUE(all.out.contains(QStringLiteral("MSysCustomLog")));

    QStringList many{QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("-e"),
                     QStringLiteral("o")};
    for (int i = 0; i < 6; ++i)
        many << sOrders << sPeople;
    const Result one = find(many + QStringList{QStringLiteral("-j"), QStringLiteral("1")});
    const Result four = find(many + QStringList{QStringLiteral("-j"), QStringLiteral("4")});
    EXPECT_FALSE(one.out.isEmpty());
    EXPECT_EQ(one.out, four.out);
    EXPECT_EQ(one.err, four.err);
}

} // namespace
} // namespace quarrow
