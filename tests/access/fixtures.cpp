#include "fixtures.h"

#include <gtest/gtest.h>

namespace quarrow::test {

QByteArray buildFixture(const DatabaseDesign &design)
{
    QString error;
    QByteArray bytes = buildDatabase(design, &error);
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

} // namespace quarrow::test
