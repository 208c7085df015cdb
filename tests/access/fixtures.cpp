#include "fixtures.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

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

const char *toString(FileChange change)
{
    switch (change) {
    case FileChange::Shrinks: return "shrinks";
    case FileChange::Grows: return "grows";
    case FileChange::ReplacedByDatabase: return "replaced by another database";
    case FileChange::ReplacedByGarbage: return "replaced by garbage";
    }
    return "?";
}

void changeFile(const QString &path, FileChange change)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    const qint64 size = file.size();
    switch (change) {
    case FileChange::Shrinks:
        ASSERT_TRUE(file.resize(size / 3));
        break;
    case FileChange::Grows:
        ASSERT_TRUE(file.seek(size));
        file.write(QByteArray(8192, '\x01'));
        break;
    case FileChange::ReplacedByDatabase: {
        TableDesign other{QStringLiteral("Other"), {column(QStringLiteral("A"), ColumnType::Text)}};
        for (int i = 0; i < 20; ++i)
            other.rows.push_back({QStringLiteral("other %1").arg(i)});
        const QByteArray bytes = buildFixture(oneTable(AccessFormat::Jet4, other));
        ASSERT_TRUE(file.resize(0));
        file.write(bytes);
        break;
    }
    case FileChange::ReplacedByGarbage: {
        // The same length: only the modification time tells.
        QByteArray garbage(int(size), '\0');
        QRandomGenerator random(8);
        for (char &c : garbage)
            c = char(random.bounded(256));
        file.write(garbage);
        break;
    }
    }
}

void backdate(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC),
                                 QFileDevice::FileModificationTime));
}

} // namespace quarrow::test
