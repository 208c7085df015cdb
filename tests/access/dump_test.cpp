// quarrow-dump: JSON lines per table and row, --table, failures on stderr
// with exit status 2.

#include "fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

struct DumpRun
{
    int exitCode = -1;
    std::vector<QJsonObject> lines;
    QString errors;
};

DumpRun dump(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(QUARROW_DUMP_PATH), args);
    DumpRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        EXPECT_TRUE(doc.isObject()) << line.toStdString();
        run.lines.push_back(doc.object());
    }
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString writeFile(const QTemporaryDir &dir, const DatabaseDesign &design)
{
    const QString path = dir.filePath(QStringLiteral("dump.accdb"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(buildFixture(design));
    return path;
}

TEST(Dump, PrintsTablesAndRowsAsJsonLines)
{
    TableDesign table{QStringLiteral("Notes \"q\""), {column(QStringLiteral("Id"), ColumnType::Long), column(QStringLiteral("Text"), ColumnType::Memo)}};
    table.rows = {{qint64(1), QString::fromUtf8("line\nbreak \xF0\x9F\x98\x80")}, {qint64(2), std::monostate()}};
    DatabaseDesign design = oneTable(AccessFormat::Ace12, table);
    design.linkedTables = {LinkedTableDesign{QStringLiteral("Elsewhere"), QStringLiteral("T"), QStringLiteral("/x/y.mdb"), {}}};
    QTemporaryDir dir;
    const QString path = writeFile(dir, design);

    const DumpRun all = dump({path});
    EXPECT_EQ(all.exitCode, 0) << all.errors.toStdString();
    std::vector<QJsonObject> mine;
    for (const QJsonObject &line : all.lines)
        if (line.value(QStringLiteral("table")).toString() == QStringLiteral("Notes \"q\""))
            mine.push_back(line);
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_EQ(mine[0].value(QStringLiteral("type")).toString(), QStringLiteral("TABLE"));
    EXPECT_EQ(mine[0].value(QStringLiteral("columns")).toArray(), (QJsonArray{QStringLiteral("Id"), QStringLiteral("Text")}));
    EXPECT_EQ(mine[1].value(QStringLiteral("values")).toArray(),
              (QJsonArray{QStringLiteral("1"), QString::fromUtf8("line\nbreak \xF0\x9F\x98\x80")}));
    EXPECT_EQ(mine[2].value(QStringLiteral("values")).toArray(), (QJsonArray{QStringLiteral("2"), QJsonValue()}));

    const DumpRun linked = dump({path, QStringLiteral("--table"), QStringLiteral("elsewhere")});
    ASSERT_EQ(linked.lines.size(), 1u);
    EXPECT_EQ(linked.lines[0].value(QStringLiteral("type")).toString(), QStringLiteral("LINK"));
    EXPECT_EQ(linked.exitCode, 0);
}

TEST(Dump, FailuresGoToStandardErrorWithStatusTwo)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.mdb"));
    const DumpRun run = dump({missing});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.lines.empty());
    EXPECT_TRUE(run.errors.contains(missing)) << run.errors.toStdString();

    DatabaseDesign design = oneTable(AccessFormat::Jet4, TableDesign{QStringLiteral("T"), {column(QStringLiteral("A"), ColumnType::Text)}});
    const QString path = writeFile(dir, design);
    const DumpRun noTable = dump({path, QStringLiteral("--table"), QStringLiteral("Nope")});
    EXPECT_EQ(noTable.exitCode, 2);
    EXPECT_TRUE(noTable.errors.contains(QStringLiteral("Nope")));
}

} // namespace
} // namespace quarrow::test
