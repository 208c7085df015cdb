// A file that changes while it is read: a failure naming the file and the
// cause, never a crash. And the page cache's promise that bytes a caller
// holds stay put whatever is read after them.

#include "fixtures.h"

#include "access/accesserror.h"
#include "access/pagefile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

// About 2 MB: its rows span many blocks of the page cache.
QByteArray largeDatabase()
{
    TableDesign table{QStringLiteral("Big"), {column(QStringLiteral("Text"), ColumnType::Text),
                                              column(QStringLiteral("Notes"), ColumnType::Memo)}};
    table.generatedRows = 8000;
    table.generator = [](qint64 n, Row &row) {
        row[0] = QStringLiteral("row %1 ").arg(n).repeated(8);
        row[1] = QStringLiteral("note %1 ").arg(n).repeated(n % 50 == 0 ? 400 : 10);
    };
    return buildFixture(oneTable(AccessFormat::Jet4, table));
}

// Changes the file at the first read from its second half after arming.
class ChangeAtRead
{
public:
    ChangeAtRead(const QString &path, qint64 fileSize, FileChange change)
    {
        PageFile::setReadHookForTesting([=, this](const QString &readPath, int64_t offset) {
            if (!mDone && readPath == path && offset >= fileSize / 2) {
                mDone = true;
                mOffset = offset;
                changeFile(path, change);
            }
        });
    }
    ~ChangeAtRead() { PageFile::setReadHookForTesting({}); }
    bool done() const { return mDone; }
    // Where the read that met the change started.
    int64_t offset() const { return mOffset; }

private:
    bool mDone = false;
    int64_t mOffset = 0;
};

TEST(FileChange, ReadingAChangedFileFailsNamingTheFile)
{
    const QByteArray bytes = largeDatabase();
    for (FileChange change : kFileChanges) {
        SCOPED_TRACE(toString(change));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("moving.mdb"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        backdate(path);
        const auto database = Database::open(path);
        ChangeAtRead changer(path, bytes.size(), change);
        try {
            readRows(*database, QStringLiteral("Big"));
            ADD_FAILURE() << "the change went unnoticed";
        } catch (const AccessError &error) {
            EXPECT_EQ(error.kind(), AccessError::Kind::Changed) << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(QStringLiteral("changed while it was being read")));
        }
        ASSERT_TRUE(changer.done());
        // Once changed, the file stays failed rather than mixing old and new bytes.
        EXPECT_THROW(database->file().page(uint32_t(changer.offset() / 4096)), AccessError);
    }
}

TEST(FileChange, UnchangedFileReadsTheSameFromDiskAndFromBytes)
{
    const QByteArray bytes = largeDatabase();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("still.mdb"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const auto fromDisk = readRows(*Database::open(path), QStringLiteral("Big"));
    const auto fromBytes = readRows(*Database::openBytes(bytes, path), QStringLiteral("Big"));
    EXPECT_EQ(fromDisk.size(), 8000u);
    EXPECT_TRUE(fromDisk == fromBytes);
}

// Every page filled with its own number, so a page's bytes show where they came from.
QByteArray numberedPages(int count)
{
    QByteArray bytes;
    for (int n = 0; n < count; ++n)
        bytes += QByteArray(4096, char(n % 251));
    return bytes;
}

TEST(PageCache, HeldPagesKeepTheirBytesWhileTheCacheMovesOn)
{
    const int pages = 64 * 40; // far more blocks than the cache keeps
    const auto file = PageFile::fromBytes(numberedPages(pages), QStringLiteral("pages.bin"));
    const Page first = file->page(1);
    const Page middle = file->page(1000);
    for (int round = 0; round < 2; ++round) {
        for (uint32_t n = 0; n < uint32_t(pages); n += 7)
            ASSERT_EQ(file->page(n)[4095], uint8_t(n % 251));
    }
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(first.data()), 4096), QByteArray(4096, char(1)));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(middle.data()), 4096), QByteArray(4096, char(1000 % 251)));
    EXPECT_FALSE(file->pageOrNull(uint32_t(pages)));
    EXPECT_THROW(file->page(uint32_t(pages)), AccessError);
}

} // namespace
} // namespace quarrow::test
