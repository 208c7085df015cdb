#include "fixtures.h"

#include "access/datapage.h"
#include "access/tabledef.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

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

QByteArray withPageBeyondEnd(const QByteArray &bytes, const QString &table)
{
    const auto database = Database::openBytes(bytes, QStringLiteral("cut.mdb"));
    uint32_t defPage = 0;
    for (const CatalogObject &object : database->objects())
        if (object.name == table)
            defPage = object.id & 0xFFFFFF;
    EXPECT_NE(defPage, 0u) << table.toStdString();
    const TableDef def = TableDef::read(database->file(), database->isJet3(), database->codec(), defPage, table);
    const int pageSize = int(database->file().pageSize());
    const uint32_t mapPage = def.ownedPagesMap >> 8;
    RowBounds bounds;
    const auto *page = reinterpret_cast<const uint8_t *>(bytes.constData() + qsizetype(mapPage) * pageSize);
    EXPECT_TRUE(DataPage(page, pageSize, database->isJet3()).row(int(def.ownedPagesMap & 0xFF), bounds));
    const qsizetype map = qsizetype(mapPage) * pageSize + bounds.start;
    QByteArray cut = bytes;
    if (bytes[map] != char(0)) {
        ADD_FAILURE() << "not an inline map";
        return cut;
    }
    const uint32_t first = qFromLittleEndian<quint32>(bytes.constData() + map + 1);
    const uint32_t bit = uint32_t(bytes.size() / pageSize) + 1 - first;
    if (bit / 8 >= uint32_t(bounds.end - bounds.start - 5)) {
        ADD_FAILURE() << "the map is too short";
        return cut;
    }
    cut[map + 5 + bit / 8] = char(cut[map + 5 + bit / 8] | (1 << (bit % 8)));
    return cut;
}

} // namespace quarrow::test
