#include "searchfixtures.h"

#include "accesswriter.h"

namespace quarrow::test {

DatabaseDesign ordersDatabase()
{
    DatabaseDesign database;
    TableDesign orders;
    orders.name = QStringLiteral("Orders");
    orders.columns = {{QStringLiteral("Customer"), ColumnType::Text},
                      {QStringLiteral("Amount"), ColumnType::Long},
                      {QStringLiteral("Note"), ColumnType::Memo}};
    orders.rows = {
        {QStringLiteral("John Smith"), qint64(10), std::monostate{}},
        {QString(), qint64(0), QStringLiteral("apple pie")},
        {std::monostate{}, qint64(110), QStringLiteral("Ordered by john")},
    };
    TableDesign empty;
    empty.name = QStringLiteral("Empty order");
    empty.columns = {{QStringLiteral("X"), ColumnType::Text}};
    TableDesign bracket;
    bracket.name = QStringLiteral("Odd]order");
    bracket.columns = {{QStringLiteral("Y"), ColumnType::Text}};
    bracket.rows = {{QStringLiteral("never read")}};
    TableDesign system;
    system.name = QStringLiteral("MSysCustomLog");
    system.accessSystem = true;
    system.columns = {{QStringLiteral("Entry"), ColumnType::Text}};
    system.rows = {{QStringLiteral("order logged")}};
    TableDesign navPane = system;
    navPane.name = QStringLiteral("MSysNavPaneGroups");
    database.tables = {orders, empty, bracket, system, navPane};
    return database;
}

DatabaseDesign endlessQueryDatabase(int rows)
{
    DatabaseDesign database;
    database.format = AccessFormat::Ace12;
    TableDesign numbers;
    numbers.name = QStringLiteral("Numbers");
    numbers.columns = {{QStringLiteral("N"), ColumnType::Long}, {QStringLiteral("Word"), ColumnType::Text}};
    numbers.generatedRows = rows;
    numbers.generator = [](qint64 n, Row &row) {
        row[0] = n;
        row[1] = QStringLiteral("word %1").arg(n);
    };
    database.tables = {numbers};
    auto crossJoin = [](const char *name, int ways) {
        QueryDesign q;
        q.name = QLatin1String(name);
        for (const char *alias : {"a", "b", "c"}) {
            if (int(q.tables.size()) == ways)
                break;
            q.tables.push_back({QStringLiteral("Numbers"), QLatin1String(alias), {}});
            q.columns.push_back({QLatin1String(alias) + QStringLiteral(".Word"), QLatin1String(alias) + QStringLiteral("Word"), {}, 0});
        }
        return q;
    };
    QueryDesign sorted = crossJoin("Sorted Endless", 3);
    sorted.orderBy = {{QStringLiteral("c.Word"), true}};
    QueryDesign bigSort = crossJoin("Big Sort", 2);
    bigSort.orderBy = {{QStringLiteral("[b].[Word] & [a].[Word]"), false}};
    QueryDesign small;
    small.name = QStringLiteral("Small");
    small.tables = {{QStringLiteral("Numbers"), {}, {}}};
    small.columns = {{QStringLiteral("Word"), {}, {}, 0}};
    small.where = QStringLiteral("N < 3");
    database.queries = {crossJoin("Endless", 3), sorted, bigSort, small};
    return database;
}

QString writeFixture(const QTemporaryDir &dir, const QString &name, const DatabaseDesign &database)
{
    const QString path = dir.filePath(name);
    const WriteResult result = writeDatabase(database, path);
    if (!result.ok())
        qFatal("fixture %s: %s", qPrintable(name), qPrintable(result.error));
    return path;
}

std::vector<HitRow> RecordingEvents::hitRows() const
{
    std::vector<HitRow> rows;
    for (const Recorded &e : events) {
        if (e.kind == Recorded::Hit)
            rows.push_back({e.a, e.b, e.c, e.d});
    }
    return rows;
}

std::vector<Failure> RecordingEvents::failures() const
{
    std::vector<Failure> failures;
    for (const Recorded &e : events) {
        if (e.kind == Recorded::Failed)
            failures.push_back({e.a, e.step, e.b});
    }
    return failures;
}

} // namespace quarrow::test
