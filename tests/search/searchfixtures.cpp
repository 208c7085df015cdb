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
