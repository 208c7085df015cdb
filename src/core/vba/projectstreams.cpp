/*
 * Finds the streams of a database's VBA project in one of three layouts and serves them through
 * ProjectStreams. open picks the layout: Jet 3 files use only MSysModules2; later files try the
 * MSysAccessStorage tree first and fall back to the compound file split over MSysAccessObjects
 * rows. StorageStreams scans its table twice. The first pass records each row's id, parent, name
 * and type; the second, once the project's nodes are known, loads blob data only for streams
 * directly under them. forEachRow collects row damage instead of stopping. Each layout then
 * decides whether that damage explains a missing project or stream, or must be thrown at once.
 */
#include "projectstreams.h"

#include "access/cursor.h"
#include "access/database.h"
#include "compoundfile.h"
#include "vbaerror.h"

#include <algorithm>
#include <map>
#include <set>

namespace quarrow {

namespace {

// Table names are matched without regard to letter case.
bool hasTable(const Database &database, const QString &name)
{
    return std::any_of(
        database.tables().begin(), database.tables().end(),
        [&](const TableEntry &t) { return t.name.compare(name, Qt::CaseInsensitive) == 0; });
}

// Column index by case-insensitive name. A system table without the column fails here with a
// VbaError naming the table, before any row is read.
int field(const Cursor &cursor, const QString &name)
{
    for (int i = 0; i < cursor.fieldCount(); ++i) {
        if (cursor.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw VbaError(QStringLiteral("%1 has no column %2").arg(cursor.tableName(), name));
}

// Copies the cursor's raw value bytes; the result of bytes() is not checked, so a value it could
// not give comes back as whatever out holds.
QByteArray bytesOf(Cursor &cursor, int column)
{
    std::vector<uint8_t> out;
    cursor.bytes(column, out);
    return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
}

// Calls `visit` for every readable row. A row that cannot be read is passed
// over and the first such failure kept in `damage`: the project's own rows
// may still be whole.
template <typename Visit>
void forEachRow(Cursor &cursor, std::optional<AccessError> &damage, Visit &&visit)
{
    // A failure the cursor met before its first row counts as damage too, unless damage is already
    // recorded.
    if (cursor.firstRowFailure() && !damage)
        damage = cursor.firstRowFailure();
    while (!cursor.eof()) {
        // Positions without a readable row are stepped over without calling visit.
        if (cursor.hasRow())
            visit();
        try {
            cursor.moveNext();
        } catch (const AccessError &error) {
            // Only damaged-row errors are absorbed; any other AccessError ends the scan.
            if (error.kind() != AccessError::Kind::Damaged)
                throw;
            if (!damage)
                damage = error;
        }
    }
}

QString streamName(const QByteArray &mbcs)
{
    return QString::fromLatin1(mbcs); // stream names are plain ASCII letters
}

// MSysAccessStorage: one row per storage or stream, linked by ParentId.
class StorageStreams : public ProjectStreams
{
public:
    // Null when the tree has no VBA project.
    static std::unique_ptr<StorageStreams> read(const Database &database)
    {
        // The storage table is read with node data left empty until the project's ids are known.
        auto streams = std::make_unique<StorageStreams>();
        streams->readNodes(database);
        if (!streams->findProject()) {
            // When no project is found and rows were unreadable, the lost rows may have held it,
            // so the damage is thrown rather than reporting that no project exists.
            if (streams->mDamage)
                throw *streams->mDamage;
            return nullptr;
        }
        streams->readData(database);
        return streams;
    }

    QByteArray dir() const override
    {
        // As in read, recorded damage is preferred over a plain missing-stream error, since it may
        // be the cause.
        const auto found = childData(mVba, QStringLiteral("dir"));
        if (!found && mDamage)
            throw *mDamage;
        if (!found)
            throw VbaError(QStringLiteral("the VBA project has no dir stream"));
        return *found;
    }
    std::optional<QByteArray> projectText() const override
    {
        // PROJECT lies under VBAProject itself, one level above the dir and module streams.
        return childData(mVbaProject, QStringLiteral("PROJECT"));
    }
    std::optional<QByteArray> moduleStream(const DirModule &module, const QString &) const override
    {
        return childData(mVba, streamName(module.streamName));
    }

private:
    // A tree node from one storage row. Type 2 is what readData and childData treat as a stream.
    // data stays empty except for streams under the project.
    struct Node
    {
        int parent = 0;
        QString name;
        int type = 0;
        QByteArray data;
    };

    void readNodes(const Database &database)
    {
        auto cursor = database.openTable(QStringLiteral("MSysAccessStorage"));
        const int id = field(*cursor, QStringLiteral("Id"));
        const int parent = field(*cursor, QStringLiteral("ParentId"));
        const int name = field(*cursor, QStringLiteral("Name"));
        const int type = field(*cursor, QStringLiteral("Type"));
        forEachRow(*cursor, mDamage, [&] {
            // A row repeating an Id overwrites the earlier node; text that does not parse as a
            // number becomes 0.
            mNodes[cursor->text(id).toInt()] = {cursor->text(parent).toInt(),
                                                cursor->text(name).toString(),
                                                cursor->text(type).toInt(),
                                                {}};
        });
    }

    // Scans all nodes, so the lowest matching id wins among duplicates. The id != parent test
    // keeps a node listed as its own parent from being found as its own child.
    std::optional<int> child(int parent, const QString &name) const
    {
        for (const auto &[id, node] : mNodes) {
            if (id != parent && node.parent == parent &&
                node.name.compare(name, Qt::CaseInsensitive) == 0)
                return id;
        }
        return std::nullopt;
    }

    // ROOT -> VBA -> VBAProject -> VBA.
    bool findProject()
    {
        std::optional<int> root;
        // Unlike child, the root's name is matched exactly, and the last such node in id order
        // wins.
        for (const auto &[id, node] : mNodes) {
            if (node.name == QLatin1String("MSysAccessStorage_ROOT"))
                root = id;
        }
        if (!root)
            return false;
        const auto outer = child(*root, QStringLiteral("VBA"));
        // Each step runs only if the previous one was found, so a break anywhere leaves vba empty.
        const auto project = outer ? child(*outer, QStringLiteral("VBAProject")) : std::nullopt;
        const auto vba = project ? child(*project, QStringLiteral("VBA")) : std::nullopt;
        if (!vba)
            return false;
        mVbaProject = *project;
        mVba = *vba;
        return true;
    }

    // Only the project's streams are read: forms and reports keep large
    // blobs elsewhere in the tree.
    void readData(const Database &database)
    {
        // A second scan, because which rows to load is only known after findProject. This keeps
        // large blobs of other nodes unread.
        auto cursor = database.openTable(QStringLiteral("MSysAccessStorage"));
        const int id = field(*cursor, QStringLiteral("Id"));
        const int lv = field(*cursor, QStringLiteral("Lv"));
        forEachRow(*cursor, mDamage, [&] {
            const auto node = mNodes.find(cursor->text(id).toInt());
            // Only streams whose parent is one of the two project nodes get their Lv bytes.
            if (node != mNodes.end() && node->second.type == 2 &&
                (node->second.parent == mVba || node->second.parent == mVbaProject))
                node->second.data = bytesOf(*cursor, lv);
        });
    }

    std::optional<QByteArray> childData(int parent, const QString &name) const
    {
        const auto id = child(parent, name);
        // A name that matches a storage rather than a stream counts as absent.
        if (!id || mNodes.at(*id).type != 2)
            return std::nullopt;
        return mNodes.at(*id).data;
    }

    // Keyed by the rows' Id, so iteration runs in id order.
    std::map<int, Node> mNodes;
    // The first damaged-row error met in either scan.
    std::optional<AccessError> mDamage;
    int mVbaProject = 0;
    int mVba = 0;
};

// MSysAccessObjects: row ID 0 gives the compound file's length, rows 1..n
// hold its bytes in ID order.
class CompoundStreams : public ProjectStreams
{
public:
    static std::unique_ptr<CompoundStreams> read(const Database &database)
    {
        // Keyed by ID, so the pieces join in ID order whatever order the table gives its rows.
        std::map<int, QByteArray> rows;
        auto cursor = database.openTable(QStringLiteral("MSysAccessObjects"));
        const int id = field(*cursor, QStringLiteral("ID"));
        const int data = field(*cursor, QStringLiteral("Data"));
        std::optional<AccessError> damage;
        forEachRow(*cursor, damage,
                   [&] { rows[cursor->text(id).toInt()] = bytesOf(*cursor, data); });
        if (damage)
            throw *damage; // every row holds a piece of the one compound file
        // An empty table means no project rather than a damaged one.
        if (rows.empty())
            return nullptr;
        const QByteArray &header = rows.begin()->second;
        // The lowest ID must be 0, with at least 8 bytes, because the file length is read from its
        // bytes 4 to 7.
        if (rows.begin()->first != 0 || header.size() < 8)
            throw VbaError(QStringLiteral("MSysAccessObjects has no header row"));
        // A little-endian u32; for example, bytes 00 10 00 00 give 4096.
        const uint32_t length = uint32_t(uint8_t(header[4])) | uint32_t(uint8_t(header[5])) << 8 |
                                uint32_t(uint8_t(header[6])) << 16 |
                                uint32_t(uint8_t(header[7])) << 24;
        QByteArray file;
        for (const auto &[rowId, bytes] : rows) {
            // A row is added while the file is still short, so the row that crosses the length is
            // added whole. For example, with a length of 5000 and rows of 4096 bytes, rows 1 and 2
            // give 8192 bytes, row 3 is skipped, and the truncate below cuts the file to 5000.
            if (rowId > 0 && uint32_t(file.size()) < length)
                file += bytes;
        }
        if (uint32_t(file.size()) < length)
            throw VbaError(QStringLiteral("the rows of MSysAccessObjects hold %1 of %2 bytes")
                               .arg(file.size())
                               .arg(length));
        file.truncate(qsizetype(length));
        auto streams = std::make_unique<CompoundStreams>(std::move(file));
        // A compound file without the VBA/VBAProject/VBA storage is treated as holding no project.
        if (!streams->mFile.hasStorage(kVba))
            return nullptr;
        return streams;
    }

    explicit CompoundStreams(QByteArray bytes) : mFile(std::move(bytes)) {}

    QByteArray dir() const override
    {
        const auto found = mFile.stream(kVba + QStringList{QStringLiteral("dir")});
        if (!found)
            throw VbaError(QStringLiteral("the VBA project has no dir stream"));
        return *found;
    }
    std::optional<QByteArray> projectText() const override
    {
        return mFile.stream(
            {QStringLiteral("VBA"), QStringLiteral("VBAProject"), QStringLiteral("PROJECT")});
    }
    std::optional<QByteArray> moduleStream(const DirModule &module, const QString &) const override
    {
        return mFile.stream(kVba + QStringList{streamName(module.streamName)});
    }

private:
    // Storage path of the dir and module streams inside the compound file.
    inline static const QStringList kVba = {QStringLiteral("VBA"), QStringLiteral("VBAProject"),
                                            QStringLiteral("VBA")};
    CompoundFile mFile;
};

// MSysModules2 (Access 97): a row per module whose Module blob holds its
// _VBA_MODULE stream, and a row MSysDb holding the dir stream.
class Modules2Streams : public ProjectStreams
{
public:
    static std::unique_ptr<Modules2Streams> read(const Database &database)
    {
        auto streams = std::make_unique<Modules2Streams>();
        auto cursor = database.openTable(QStringLiteral("MSysModules2"));
        const int name = field(*cursor, QStringLiteral("Name"));
        const int module = field(*cursor, QStringLiteral("Module"));
        std::optional<AccessError> damage;
        forEachRow(*cursor, damage, [&] {
            // A null Module cell is handled like an empty one, and its row is left out.
            const QByteArray blob =
                cursor->isNull(module) ? QByteArray() : bytesOf(*cursor, module);
            if (!blob.isEmpty())
                streams->mRows[cursor->text(name).toString().toLower()] = modules2Entries(blob);
        });
        // The dir stream is the "dir" entry of the MSysDb row; without it the table holds no
        // readable project.
        if (!streams->entry(QStringLiteral("msysdb"), QStringLiteral("dir"))) {
            if (damage)
                throw *damage;
            return nullptr;
        }
        return streams;
    }

    QByteArray dir() const override
    {
        // read returns an object only when this entry exists, so the optional holds a value here.
        return *entry(QStringLiteral("msysdb"), QStringLiteral("dir"));
    }
    std::optional<QByteArray> projectText() const override { return std::nullopt; }
    std::optional<QByteArray> moduleStream(const DirModule &, const QString &name) const override
    {
        // Found by the decoded module name, lowercased to match mRows' keys, since this layout
        // keys rows by module name and not by stream name.
        return entry(name.toLower(), QStringLiteral("_VBA_MODULE"));
    }

private:
    std::optional<QByteArray> entry(const QString &row, const QString &name) const
    {
        const auto found = mRows.find(row);
        if (found == mRows.end())
            return std::nullopt;
        for (const auto &[entryName, data] : found->second) {
            if (entryName.compare(name, Qt::CaseInsensitive) == 0)
                return data;
        }
        return std::nullopt;
    }

    // Entries of each row's Module blob, keyed by the lowercased row name.
    std::map<QString, std::vector<std::pair<QString, QByteArray>>> mRows;
};

} // namespace

std::vector<std::pair<QString, QByteArray>> modules2Entries(const QByteArray &blob)
{
    std::vector<std::pair<QString, QByteArray>> entries;
    // The 8-byte prefix is skipped unread.
    qsizetype at = 8;
    while (at < blob.size()) {
        const int nameBytes = uint8_t(blob[at]);
        // Checks that the name and the 4-byte length field both fit before either is read.
        if (at + 1 + nameBytes + 4 > blob.size())
            throw VbaError(QStringLiteral("an MSysModules2 entry is cut short at byte %1").arg(at));
        // nameBytes counts the UTF-16 NUL, so 2 bytes are dropped, and max keeps a count below 2
        // from going negative. For example, "dir" with its NUL is 8 bytes, so 6 bytes give 3
        // UTF-16 units.
        const QByteArray utf16 = blob.mid(at + 1, std::max(0, nameBytes - 2)); // an aligned copy
        const QString name = QString::fromUtf16(
            reinterpret_cast<const char16_t *>(utf16.constData()), utf16.size() / 2);
        at += 1 + nameBytes;
        const auto *p = reinterpret_cast<const uint8_t *>(blob.constData() + at);
        const uint32_t length =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        at += 4;
        // Compared as 64-bit so a length near 2^32 cannot wrap; the check above keeps blob.size()
        // - at from going negative.
        if (length > uint64_t(blob.size() - at))
            throw VbaError(QStringLiteral("MSysModules2 entry \"%1\" runs past the end").arg(name));
        entries.emplace_back(name, blob.mid(at, qsizetype(length)));
        at += qsizetype(length);
    }
    return entries;
}

// The order of checks matters: a tree without a project falls through to MSysAccessObjects, while
// a Jet 3 file never looks beyond MSysModules2.
std::unique_ptr<ProjectStreams> ProjectStreams::open(const Database &database)
{
    if (database.isJet3()) {
        if (hasTable(database, QStringLiteral("MSysModules2")))
            return Modules2Streams::read(database);
        return nullptr;
    }
    if (hasTable(database, QStringLiteral("MSysAccessStorage"))) {
        if (auto streams = StorageStreams::read(database))
            return streams;
    }
    if (hasTable(database, QStringLiteral("MSysAccessObjects")))
        return CompoundStreams::read(database);
    return nullptr;
}

} // namespace quarrow
