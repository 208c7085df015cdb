// quarrow-dump --views and --queries.

#include "querydesigns.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

std::vector<QJsonObject> dumpLines(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(QUARROW_DUMP_PATH), args);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::vector<QJsonObject> lines;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            lines.push_back(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

class DumpQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DatabaseDesign design = salesDatabase();
        QueryDesign cities = queryDesign("Cities", QueryDesign::Kind::Select);
        cities.tables = {{QStringLiteral("Customers"), {}, {}}};
        cities.columns = {{QStringLiteral("City"), {}, {}, 0}};
        QueryDesign purge = queryDesign("Purge", QueryDesign::Kind::Delete);
        purge.selectAll = true;
        purge.tables = {{QStringLiteral("Orders"), {}, {}}};
        design.queries = {cities, purge};
        path = writeDesign(dir, QStringLiteral("dump.mdb"), design);
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(DumpQueries, ViewsGivesOneLinePerViewWithItsSqlText)
{
    const auto lines = dumpLines({path, QStringLiteral("--views")});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].value(QStringLiteral("query")).toString(), QStringLiteral("Cities"));
    EXPECT_EQ(lines[0].value(QStringLiteral("sql")).toString(), QStringLiteral("SELECT City\r\nFROM Customers;\r\n"));
    EXPECT_EQ(lines[0].keys().size(), 2);
}

TEST_F(DumpQueries, QueriesListsEverySavedQueryWithItsKind)
{
    const auto lines = dumpLines({path, QStringLiteral("--queries")});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].value(QStringLiteral("query")).toString(), QStringLiteral("Purge"));
    EXPECT_EQ(lines[1].value(QStringLiteral("kind")).toString(), QStringLiteral("delete"));
    EXPECT_EQ(lines[1].value(QStringLiteral("sql")).toString(), QStringLiteral("DELETE *\r\nFROM Orders;\r\n"));
    EXPECT_NE(lines[1].value(QStringLiteral("view")), lines[0].value(QStringLiteral("view")));
}

} // namespace
} // namespace quarrow::test
