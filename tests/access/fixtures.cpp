#include "fixtures.h"

#include <gtest/gtest.h>

namespace quarrow::test {

QByteArray buildFixture(const DatabaseSpec &spec)
{
    QString error;
    QByteArray bytes = buildDatabase(spec, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return bytes;
}

std::vector<TextRow> readRows(const Database &database, const QString &name)
{
    std::vector<TextRow> rows;
    auto cursor = database.openRecordset(QStringLiteral("Select * from [") + name + QStringLiteral("]"));
    for (; !cursor->eof(); cursor->moveNext()) {
        TextRow row;
        for (int i = 0; i < cursor->fieldCount(); ++i)
            row.push_back(cursor->value(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

DatabaseSpec oneTable(AccessFormat format, TableSpec table)
{
    DatabaseSpec spec;
    spec.format = format;
    spec.tables.push_back(std::move(table));
    return spec;
}

ColumnSpec column(const QString &name, ColumnType type)
{
    ColumnSpec spec;
    spec.name = name;
    spec.type = type;
    return spec;
}

} // namespace quarrow::test
