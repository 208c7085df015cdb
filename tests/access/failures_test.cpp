// Every way opening or reading a file can fail: the failure's kind, and a
// description that names the file and never the password.

#include "fixtures.h"

#include "access/accesserror.h"
#include "access/tabledef.h"
#include "damage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quarrow::test {
namespace {

QByteArray sampleDatabase(AccessFormat format = AccessFormat::Jet4)
{
    TableDesign table;
    table.name = QStringLiteral("People");
    table.columns = {column(QStringLiteral("Name"), ColumnType::Text), column(QStringLiteral("Notes"), ColumnType::Memo)};
    for (int i = 0; i < 50; ++i)
        table.rows.push_back({QStringLiteral("person %1").arg(i), QStringLiteral("note ").repeated(i * 10)});
    return buildFixture(oneTable(format, table));
}

// The kind of failure that opening `bytes` raises (or nullopt when it opens).
std::optional<AccessError::Kind> openFailure(const QByteArray &bytes, QString *description = nullptr)
{
    try {
        Database::openBytes(bytes, QStringLiteral("/data/case.mdb"));
        return std::nullopt;
    } catch (const AccessError &error) {
        if (description)
            *description = error.description();
        return error.kind();
    }
}

std::optional<AccessError::Kind> openPathFailure(const QString &path, QString *description = nullptr)
{
    try {
        Database::open(path);
        return std::nullopt;
    } catch (const AccessError &error) {
        if (description)
            *description = error.description();
        return error.kind();
    }
}

// XORs `value` into the masked header field at `offset` of page 0: the mask
// is a fixed key stream, so a zero field becomes `value`.
void patchMaskedHeader(QByteArray &file, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        file[offset + i] = char(file[offset + i] ^ char((value >> (8 * i)) & 0xFF));
}

TEST(Failures, MissingFolderAndUnreadableFiles)
{
    QTemporaryDir dir;
    QString description;
    EXPECT_EQ(openPathFailure(dir.filePath(QStringLiteral("none.mdb")), &description), AccessError::Kind::NotFound);
    EXPECT_TRUE(description.contains(QStringLiteral("none.mdb")));
    EXPECT_EQ(openPathFailure(dir.path()), AccessError::Kind::Unreadable);
    const QString pipe = dir.filePath(QStringLiteral("pipe.mdb"));
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(openPathFailure(pipe), AccessError::Kind::Unreadable); // and no wait for a writer

    const QString locked = dir.filePath(QStringLiteral("locked.mdb"));
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sampleDatabase());
    file.close();
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    if (geteuid() != 0) { // root reads every file
        EXPECT_EQ(openPathFailure(locked, &description), AccessError::Kind::Unreadable);
        EXPECT_TRUE(description.contains(QStringLiteral("locked.mdb")));
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(Failures, HeaderCases)
{
    const QByteArray good = sampleDatabase();
    QByteArray badVersion = good;
    badVersion[0x14] = 9;
    QByteArray money = good;
    money.replace(4, 15, "MSISAM Database");
    QByteArray aceEncrypted = sampleDatabase(AccessFormat::Ace14);
    patchMaskedHeader(aceEncrypted, 0x3E, 0x1234);

    const std::pair<QByteArray, AccessError::Kind> cases[] = {
        {QByteArray(), AccessError::Kind::NotAccess},
        {nonDatabaseFile(5000, false), AccessError::Kind::NotAccess},
        {nonDatabaseFile(9000, true), AccessError::Kind::NotAccess},
        {money, AccessError::Kind::NotAccess},
        {truncatedCopy(good, 100), AccessError::Kind::Damaged},
        {truncatedCopy(good, 3000), AccessError::Kind::Damaged},
        {badVersion, AccessError::Kind::Damaged},
        {aceEncrypted, AccessError::Kind::Encrypted},
    };
    for (const auto &[bytes, kind] : cases) {
        QString description;
        EXPECT_EQ(openFailure(bytes, &description), kind) << description.toStdString();
        EXPECT_TRUE(description.contains(QStringLiteral("/data/case.mdb"))) << description.toStdString();
    }
}

TEST(Failures, DatabasePasswordIsRefusedWithoutShowingIt)
{
    DatabaseDesign design = oneTable(AccessFormat::Jet4, TableDesign{QStringLiteral("T"), {column(QStringLiteral("A"), ColumnType::Text)}});
    design.password = QStringLiteral("s3cret");
    QString description;
    EXPECT_EQ(openFailure(buildFixture(design), &description), AccessError::Kind::Password);
    EXPECT_FALSE(description.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(description.contains(QStringLiteral("password")));
}

TEST(Failures, EncodedJetPagesAreRead)
{
    TableDesign table{QStringLiteral("T"), {column(QStringLiteral("A"), ColumnType::Text), column(QStringLiteral("M"), ColumnType::Memo)}};
    for (int i = 0; i < 300; ++i)
        table.rows.push_back({QStringLiteral("value %1").arg(i), QStringLiteral("long ").repeated(i * 3)});
    DatabaseDesign design = oneTable(AccessFormat::Jet4, table);
    design.encodingKey = 0xA7B773E0;
    const auto database = Database::openBytes(buildFixture(design), QStringLiteral("enc.mdb"));
    const auto rows = readRows(*database, QStringLiteral("T"));
    ASSERT_EQ(rows.size(), 300u);
    EXPECT_EQ(rows[299][0], QStringLiteral("value 299"));
    EXPECT_EQ(rows[299][1], QStringLiteral("long ").repeated(299 * 3));
}

TEST(Failures, DamagedTableFailsAloneAndNamesTheTable)
{
    QByteArray bytes = sampleDatabase();
    const auto intact = Database::openBytes(bytes, QStringLiteral("d.mdb"));
    uint32_t page = 0;
    for (const CatalogObject &object : intact->objects())
        if (object.name == QStringLiteral("People"))
            page = object.id & 0xFFFFFF;
    ASSERT_NE(page, 0u);
    const QByteArray damaged = overwrittenCopy(bytes, qsizetype(page) * 4096 + 40, 200, char(0x7F));
    const auto database = Database::openBytes(damaged, QStringLiteral("d.mdb"));
    EXPECT_FALSE(readRows(*database, QStringLiteral("MSysObjects")).empty());
    try {
        readRows(*database, QStringLiteral("People"));
        ADD_FAILURE() << "the damaged table read";
    } catch (const AccessError &error) {
        EXPECT_EQ(error.kind(), AccessError::Kind::Damaged);
        EXPECT_TRUE(error.description().contains(QStringLiteral("People"))) << error.description().toStdString();
    }
}

// A file cut short loses the rows on its missing pages, while the page map
// of the table still marks them: reading the table gives the rows still
// there, then says so, never a short table as if whole.
TEST(Failures, RowsBeyondTheEndOfACutShortFileEndInAFailure)
{
    TableDesign table{QStringLiteral("Big"), {column(QStringLiteral("A"), ColumnType::Text)}};
    for (int i = 0; i < 300; ++i)
        table.rows.push_back({QStringLiteral("row %1").arg(i)});
    for (AccessFormat format : {AccessFormat::Jet3, AccessFormat::Jet4}) {
        const QByteArray bytes = withPageBeyondEnd(buildFixture(oneTable(format, table)), QStringLiteral("Big"));
        const auto cut = Database::openBytes(bytes, QStringLiteral("cut.mdb"));
        std::unique_ptr<Cursor> cursor = cut->openTable(QStringLiteral("Big"));
        size_t rows = 0;
        try {
            for (; !cursor->eof(); cursor->moveNext())
                ++rows;
            ADD_FAILURE() << "the table ended as if whole";
        } catch (const AccessError &error) {
            EXPECT_EQ(error.kind(), AccessError::Kind::Damaged);
            EXPECT_TRUE(error.description().contains(QStringLiteral("beyond the end"))) << error.description().toStdString();
        }
        EXPECT_EQ(rows, table.rows.size());
        if (!cursor->eof())
            cursor->moveNext(); // said once: the next move ends the walk
        EXPECT_TRUE(cursor->eof());
    }
}

// A catalog row whose Id points at page 0 (found by the fuzzer) gives an
// empty definition: it must be damage, not a read of a null buffer.
TEST(Failures, DefinitionAtPageZeroIsDamage)
{
    for (AccessFormat format : {AccessFormat::Jet3, AccessFormat::Jet4}) {
        const auto database = Database::openBytes(sampleDatabase(format), QStringLiteral("zero.mdb"));
        try {
            TableDef::read(database->file(), database->isJet3(), database->codec(), 0,
                           QStringLiteral("table T"));
            ADD_FAILURE() << "no failure";
        } catch (const AccessError &e) {
            EXPECT_EQ(e.kind(), AccessError::Kind::Damaged);
            EXPECT_TRUE(e.description().contains(QStringLiteral("cut short"))) << e.description().toStdString();
        }
    }
}

TEST(Failures, FileIsNeitherWrittenNorTouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ro.mdb"));
    const QByteArray bytes = sampleDatabase();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC), QFileDevice::FileModificationTime);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const QDateTime before = QFileInfo(path).lastModified();
    {
        const auto database = Database::open(path);
        for (const TableEntry &table : database->tables())
            readRows(*database, table.name);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_EQ(QFileInfo(path).lastModified(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ro.mdb")});
}

} // namespace
} // namespace quarrow::test
