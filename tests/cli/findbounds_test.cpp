// quarrow-find over saved queries that never end or sort millions of rows:
// a time limit ends each such query with one failure and the search goes
// on, and memory stays bounded (the command runs with its data segment
// capped, so a query result or sort held in memory ends it).

#include "searchfixtures.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace quarrow {
namespace {

// More than a bounded search needs, far less than a query result or a sort
// of millions of rows held in memory does.
constexpr rlim_t kDataCap = 320u << 20;

struct CappedRun
{
    QProcess::ExitStatus exit = QProcess::CrashExit;
    int status = -1;
    QString out;
    QStringList errors;
};

CappedRun findCapped(const QStringList &arguments)
{
    QProcess p;
    p.setChildProcessModifier([] {
        const rlimit cap{kDataCap, kDataCap};
        setrlimit(RLIMIT_DATA, &cap);
    });
    p.start(QStringLiteral(QUARROW_FIND), arguments);
    p.closeWriteChannel();
    CappedRun r;
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exit = p.exitStatus();
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.errors = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

TEST(FindBounds, EndlessQueriesEndAtTheTimeLimitAndTheSearchGoesOn)
{
    QTemporaryDir dir;
    const QString endless = test::writeFixture(dir, QStringLiteral("endless.accdb"), test::endlessQueryDatabase());
    TableDesign people;
    people.name = QStringLiteral("People");
    people.columns = {{QStringLiteral("Name"), ColumnType::Text}};
    people.rows = {{QStringLiteral("John Smith")}};
    const QString other = test::writeFixture(dir, QStringLiteral("people.mdb"), oneTable(AccessFormat::Jet4, people));
    const CappedRun r = findCapped({QStringLiteral("--tables"), QStringLiteral("--queries"), QStringLiteral("--query-timeout"),
                              QStringLiteral("1.5"), QStringLiteral("-e"), QStringLiteral("word 2999"),
                              QStringLiteral("-e"), QStringLiteral("john"), endless, other});
    ASSERT_EQ(r.exit, QProcess::NormalExit);
    EXPECT_EQ(r.status, 2) << "a query out of time is a failure";
    QStringList expected;
    for (const char *query : {"Endless", "Sorted Endless", "Big Sort"})
        expected << QStringLiteral("%1: The query \"%2\" was stopped: it ran longer than the 1.5 seconds a query may take.")
                        .arg(endless, QLatin1String(query));
    EXPECT_EQ(r.errors, expected);
    EXPECT_TRUE(r.out.contains(QStringLiteral("%1: Numbers.Word: word 2999").arg(endless))) << "its table";
    EXPECT_TRUE(r.out.contains(QStringLiteral("%1: People.Name: John Smith").arg(other))) << "the next file";
}

TEST(FindBounds, ASortOfMillionsOfRowsRunsWithinTheCap)
{
    QTemporaryDir dir;
    DatabaseDesign design = test::endlessQueryDatabase(2000);
    design.queries.erase(design.queries.begin(), design.queries.begin() + 2); // Big Sort and Small
    const QString path = test::writeFixture(dir, QStringLiteral("sort.accdb"), design);
    const CappedRun r = findCapped({QStringLiteral("--queries"), QStringLiteral("-e"), QStringLiteral("word 1999word 1998"), path});
    ASSERT_EQ(r.exit, QProcess::NormalExit);
    EXPECT_EQ(r.status, 1) << r.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.errors.isEmpty());
}

TEST(FindBounds, TheTimeLimitWantsSeconds)
{
    for (const char *given : {"0", "-1", "soon", "1e12", "nan"}) {
        const CappedRun r = findCapped({QStringLiteral("--query-timeout"), QLatin1String(given), QStringLiteral("-e"),
                                  QStringLiteral("x"), QStringLiteral("nowhere.mdb")});
        EXPECT_EQ(r.status, 2) << given;
        ASSERT_EQ(r.errors.size(), 1) << given;
        EXPECT_TRUE(r.errors[0].startsWith(QStringLiteral("quarrow-find: --query-timeout wants a number of seconds")))
            << r.errors[0].toStdString();
    }
}

} // namespace
} // namespace quarrow
