// quarrow-dump --views and --queries.

#include "querydesigns.h"

#include <QJsonArray>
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

TEST(DumpView, TableAcceptsAViewAndPrintsTheRowsItReturns)
{
    DatabaseDesign design = salesDatabase();
    design.tables[0].rows = {{qint64(1), QStringLiteral("Ann"), QStringLiteral("Oslo")},
                             {qint64(2), QStringLiteral("Bo"), std::monostate{}}};
    QueryDesign upper = queryDesign("Upper Names", QueryDesign::Kind::Select);
    upper.tables = {{QStringLiteral("Customers"), {}, {}}};
    upper.columns = {{QStringLiteral("UCase([Name])"), QStringLiteral("Loud"), {}, 0}, {QStringLiteral("City"), {}, {}, 0}};
    upper.orderBy = {{QStringLiteral("ID"), true}};
    design.queries = {upper};
    QTemporaryDir dir;
    const auto lines = dumpLines({writeDesign(dir, QStringLiteral("view.mdb"), design), QStringLiteral("--table"),
                                  QStringLiteral("upper names")});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].value(QStringLiteral("type")).toString(), QStringLiteral("VIEW"));
    EXPECT_EQ(lines[0].value(QStringLiteral("columns")).toVariant().toStringList(),
              (QStringList{QStringLiteral("Loud"), QStringLiteral("City")}));
    EXPECT_EQ(QJsonDocument(lines[1].value(QStringLiteral("values")).toArray()).toJson(QJsonDocument::Compact),
              QByteArray(R"(["BO",null])"));
    EXPECT_EQ(QJsonDocument(lines[2].value(QStringLiteral("values")).toArray()).toJson(QJsonDocument::Compact),
              QByteArray(R"(["ANN","Oslo"])"));
}

} // namespace
} // namespace quarrow::test
