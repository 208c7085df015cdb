/*
 * Parses an MS-CFB compound file held in memory and reads its streams by path. The constructor's
 * steps must run in order: readHeader sets the sector size and counts, and readFat builds the FAT
 * from the header and DIFAT sector lists. readDirectory then uses that FAT to load the directory,
 * the mini FAT and the mini stream. Every chain walk goes through chain(), whose length limit
 * turns a looping chain into a VbaError.
 */
#include "compoundfile.h"

#include "vbaerror.h"

#include <cstring>
#include <set>

namespace quarrow {

namespace {

// These are the chain terminator in the FAT and mini FAT, and the empty sibling or child link of a
// directory entry.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kEntrySize = 128;
constexpr uint32_t kMiniSectorSize = 64;

[[noreturn]] void broken(const QString &what)
{
    throw VbaError(QStringLiteral("the VBA project's compound file is damaged: ") + what);
}

uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

CompoundFile::CompoundFile(QByteArray bytes) : mBytes(std::move(bytes))
{
    readHeader();
    readFat();
    readDirectory();
}

void CompoundFile::readHeader()
{
    static const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (mBytes.size() < 512 || std::memcmp(mBytes.constData(), signature, 8) != 0)
        broken(QStringLiteral("it does not start with the compound file signature"));
    const auto *h = reinterpret_cast<const uint8_t *>(mBytes.constData());
    // A sector shift of 9 gives 512-byte sectors and 12 gives 4096-byte ones. The mini sector
    // shift must be 6, matching kMiniSectorSize of 64.
    const uint16_t shift = le16(h + 0x1E);
    if ((shift != 9 && shift != 12) || le16(h + 0x20) != 6)
        broken(QStringLiteral("unknown sector sizes"));
    mSectorSize = 1u << shift;
    if (uint64_t(mBytes.size()) < mSectorSize)
        broken(QStringLiteral("the header is cut short"));
    // The header takes one sector's worth of bytes and a partial last sector is not counted. A
    // 2,000-byte file with 512-byte sectors holds (2000 - 512) / 512 = 2 sectors.
    mSectorCount = uint32_t((uint64_t(mBytes.size()) - mSectorSize) / mSectorSize);
    mFatCount = le32(h + 0x2C);
    mFirstDirectory = le32(h + 0x30);
    mMiniCutoff = le32(h + 0x38);
    mFirstMiniFat = le32(h + 0x3C);
    mMiniFatCount = le32(h + 0x40);
    mFirstDifat = le32(h + 0x44);
    mDifatCount = le32(h + 0x48);
    if (mFatCount > mSectorCount || mMiniFatCount > mSectorCount || mDifatCount > mSectorCount)
        broken(QStringLiteral("the header counts more sectors than the file holds"));
}

const uint8_t *CompoundFile::sector(uint32_t index) const
{
    if (index >= mSectorCount)
        broken(QStringLiteral("sector %1 lies outside the file").arg(index));
    return reinterpret_cast<const uint8_t *>(mBytes.constData()) +
           (uint64_t(index) + 1) * mSectorSize;
}

void CompoundFile::readFat()
{
    const auto *h = reinterpret_cast<const uint8_t *>(mBytes.constData());
    std::vector<uint32_t> fatSectors;
    // The header lists up to 109 FAT sector numbers from offset 0x4C, filling it to 0x4C + 4 * 109
    // = 512 bytes. Any further numbers come from the DIFAT chain.
    for (uint32_t i = 0; i < 109 && fatSectors.size() < mFatCount; ++i)
        fatSectors.push_back(le32(h + 0x4C + 4 * i));
    const uint32_t perSector = mSectorSize / 4;
    uint32_t next = mFirstDifat;
    std::set<uint32_t> seen;
    // Each DIFAT sector holds perSector - 1 FAT sector numbers, and its last slot holds the next
    // DIFAT sector. seen stops a chain that revisits a sector.
    for (uint32_t n = 0; n < mDifatCount && fatSectors.size() < mFatCount; ++n) {
        if (!seen.insert(next).second)
            broken(QStringLiteral("the DIFAT chain loops"));
        const uint8_t *s = sector(next);
        for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < mFatCount; ++i)
            fatSectors.push_back(le32(s + 4 * i));
        next = le32(s + 4 * (perSector - 1));
    }
    if (fatSectors.size() < mFatCount)
        broken(QStringLiteral("the FAT sectors are not all listed"));
    mFat.reserve(size_t(mFatCount) * perSector);
    for (uint32_t f : fatSectors) {
        const uint8_t *s = sector(f);
        for (uint32_t i = 0; i < perSector; ++i)
            mFat.push_back(le32(s + 4 * i));
    }
}

// Follows table from start until kEndOfChain and returns every index visited. A start of
// kEndOfChain gives an empty chain. limit, the number of sectors that exist, caps the length, so a
// loop throws instead of growing without end.
std::vector<uint32_t> CompoundFile::chain(uint32_t start, const std::vector<uint32_t> &table,
                                          size_t limit) const
{
    std::vector<uint32_t> out;
    for (uint32_t at = start; at != kEndOfChain;) {
        if (at >= table.size() || out.size() >= limit)
            broken(QStringLiteral("a sector chain leaves the file or loops"));
        out.push_back(at);
        at = table[at];
    }
    return out;
}

QByteArray CompoundFile::readChain(uint32_t start, uint64_t size) const
{
    QByteArray out;
    if (size == 0)
        return out;
    // Whole sectors are appended until size is reached, then the tail is cut. A 1,300-byte stream
    // in 512-byte sectors copies 3 sectors (1,536 bytes) and truncates to 1,300; chain sectors
    // beyond that are walked but not copied.
    for (uint32_t s : chain(start, mFat, mSectorCount)) {
        if (uint64_t(out.size()) >= size)
            break;
        out.append(reinterpret_cast<const char *>(sector(s)), mSectorSize);
    }
    if (uint64_t(out.size()) < size)
        broken(QStringLiteral("a stream is longer than its sector chain"));
    out.truncate(qsizetype(size));
    return out;
}

QByteArray CompoundFile::readMiniChain(uint32_t start, uint64_t size) const
{
    QByteArray out;
    if (size == 0)
        return out;
    // The mini stream splits into 64-byte mini sectors. Their count bounds both the chain length
    // and each mini sector number.
    const size_t miniSectors = size_t(mMiniStream.size()) / kMiniSectorSize;
    for (uint32_t s : chain(start, mMiniFat, miniSectors)) {
        if (uint64_t(out.size()) >= size)
            break;
        if (s >= miniSectors)
            broken(QStringLiteral("a mini sector lies outside the mini stream"));
        out.append(mMiniStream.constData() + size_t(s) * kMiniSectorSize, kMiniSectorSize);
    }
    if (uint64_t(out.size()) < size)
        broken(QStringLiteral("a stream is longer than its mini sector chain"));
    out.truncate(qsizetype(size));
    return out;
}

void CompoundFile::readDirectory()
{
    const std::vector<uint32_t> sectors = chain(mFirstDirectory, mFat, mSectorCount);
    for (uint32_t s : sectors) {
        const uint8_t *p = sector(s);
        for (size_t at = 0; at + kEntrySize <= mSectorSize; at += kEntrySize) {
            const uint8_t *e = p + at;
            Entry entry;
            // The length field counts name bytes including the terminating null, capped at the
            // 64-byte name field. A value of 10 gives 10 / 2 - 1 = 4 UTF-16 units.
            const uint16_t nameBytes = std::min<uint16_t>(le16(e + 0x40), 64);
            entry.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(e),
                                            nameBytes >= 2 ? nameBytes / 2 - 1 : 0);
            entry.type = e[0x42];
            entry.left = le32(e + 0x44);
            entry.right = le32(e + 0x48);
            entry.child = le32(e + 0x4C);
            entry.start = le32(e + 0x74);
            entry.size = le32(e + 0x78); // version 3 files use the low half only
            if (mSectorSize == 4096)
                entry.size |= uint64_t(le32(e + 0x7C)) << 32;
            mEntries.push_back(std::move(entry));
        }
    }
    // Entry 0 must be the root (type 5). Its start and size locate the mini stream read at the end
    // of this method.
    if (mEntries.empty() || mEntries[0].type != 5)
        broken(QStringLiteral("the root entry is missing"));
    // Without mini FAT sectors, mMiniFat stays empty, so any mini chain other than an empty one
    // throws at its first step.
    if (mMiniFatCount > 0) {
        for (uint32_t s : chain(mFirstMiniFat, mFat, mSectorCount)) {
            const uint8_t *p = sector(s);
            for (uint32_t i = 0; i < mSectorSize / 4; ++i)
                mMiniFat.push_back(le32(p + 4 * i));
        }
    }
    const Entry &root = mEntries[0];
    if (root.size > uint64_t(mBytes.size()))
        broken(QStringLiteral("the mini stream is larger than the file"));
    mMiniStream = readChain(root.start, root.size);
}

// Only the direct children of storage are searched, case-insensitively. The first match this
// depth-first walk reaches is returned.
std::optional<uint32_t> CompoundFile::child(uint32_t storage, const QString &name) const
{
    // The children form a tree through their left and right siblings; walk
    // it all, each entry once.
    std::vector<uint32_t> stack{mEntries[storage].child};
    std::set<uint32_t> seen;
    while (!stack.empty()) {
        const uint32_t at = stack.back();
        stack.pop_back();
        if (at == kNoStream)
            continue;
        if (at >= mEntries.size() || !seen.insert(at).second)
            broken(QStringLiteral("a directory entry points outside the directory or loops"));
        const Entry &e = mEntries[at];
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return at;
        stack.push_back(e.left);
        stack.push_back(e.right);
    }
    return std::nullopt;
}

std::optional<uint32_t> CompoundFile::find(const QStringList &path) const
{
    uint32_t at = 0;
    for (const QString &name : path) {
        // A stream has no children, so a path that continues past a stream finds nothing.
        if (mEntries[at].type == 2)
            return std::nullopt;
        const std::optional<uint32_t> next = child(at, name);
        if (!next)
            return std::nullopt;
        at = *next;
    }
    return at;
}

std::optional<QByteArray> CompoundFile::stream(const QStringList &path) const
{
    const std::optional<uint32_t> at = find(path);
    if (!at || mEntries[*at].type != 2)
        return std::nullopt;
    const Entry &e = mEntries[*at];
    if (e.size > uint64_t(mBytes.size()))
        broken(QStringLiteral("stream \"%1\" is larger than the file").arg(e.name));
    // A stream smaller than the header's cutoff is read from the mini stream. With a cutoff of
    // 4096, a 4,095-byte stream uses readMiniChain and a 4,096-byte one uses readChain.
    return e.size < mMiniCutoff ? readMiniChain(e.start, e.size) : readChain(e.start, e.size);
}

bool CompoundFile::hasStorage(const QStringList &path) const
{
    const std::optional<uint32_t> at = find(path);
    return at && mEntries[*at].type != 2;
}

} // namespace quarrow
