#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace quarrow {

// A read-only OLE compound file (MS-CFB) held in memory: the Access 2000
// format keeps its VBA project as one, split over MSysAccessObjects rows.
//
// The constructor checks the header and reads the FAT, mini FAT and
// directory; stream() follows a stream's sector chain. Every sector number,
// chain, directory entry and size is checked against the bytes there are:
// a chain that loops or leaves the file, or a size larger than its chain,
// throws a VbaError. Immutable after construction; any thread.
class CompoundFile
{
public:
    explicit CompoundFile(QByteArray bytes);

    // The stream at `path` (storage names, then the stream's name, compared
    // without regard to case), or nothing when there is no such stream.
    std::optional<QByteArray> stream(const QStringList &path) const;
    // Whether a storage is at `path`.
    bool hasStorage(const QStringList &path) const;

private:
    struct Entry
    {
        QString name;
        uint8_t type = 0; // 1 storage, 2 stream, 5 root
        uint32_t left = 0, right = 0, child = 0;
        uint32_t start = 0;
        uint64_t size = 0;
    };

    void readHeader();
    void readFat();
    void readDirectory();
    std::vector<uint32_t> chain(uint32_t start, const std::vector<uint32_t> &table,
                                size_t limit) const;
    QByteArray readChain(uint32_t start, uint64_t size) const;
    QByteArray readMiniChain(uint32_t start, uint64_t size) const;
    const uint8_t *sector(uint32_t index) const;
    std::optional<uint32_t> find(const QStringList &path) const;
    std::optional<uint32_t> child(uint32_t storage, const QString &name) const;

    QByteArray mBytes;
    uint32_t mSectorSize = 512;
    uint32_t mSectorCount = 0;
    uint32_t mMiniCutoff = 4096;
    uint32_t mFirstDirectory = 0, mFirstMiniFat = 0, mMiniFatCount = 0;
    uint32_t mFirstDifat = 0, mDifatCount = 0, mFatCount = 0;
    std::vector<uint32_t> mFat;
    std::vector<uint32_t> mMiniFat;
    std::vector<Entry> mEntries;
    QByteArray mMiniStream;
};

} // namespace quarrow
