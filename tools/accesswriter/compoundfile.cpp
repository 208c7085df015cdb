#include "compoundfile.h"

#include "bytes.h"

#include <algorithm>

namespace quarrow {

namespace {

constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEnd = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kSector = 512;
constexpr int kMini = 64;
constexpr int kCutoff = 4096;

// The format orders siblings by name length, then by upper-case name.
bool nameLess(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

struct DirEntry
{
    QString name;
    quint8 type = 0; // 1 storage, 2 stream, 5 root
    quint32 left = kNoStream;
    quint32 right = kNoStream;
    quint32 child = kNoStream;
    quint32 start = kEnd;
    quint32 size = 0;
};

// Links `ids` (sorted) as a balanced binary tree; returns its root.
quint32 linkSiblings(std::vector<DirEntry> &dir, const std::vector<quint32> &ids, size_t from,
                     size_t to)
{
    if (from >= to)
        return kNoStream;
    const size_t middle = (from + to) / 2;
    const quint32 id = ids[middle];
    dir[id].left = linkSiblings(dir, ids, from, middle);
    dir[id].right = linkSiblings(dir, ids, middle + 1, to);
    return id;
}

int sectorsFor(qsizetype bytes, int unit)
{
    return int((bytes + unit - 1) / unit);
}

} // namespace

QByteArray buildCompoundFile(const std::vector<CompoundEntry> &entries)
{
    // Directory: the root, then the entries in order (entry i is index i + 1).
    std::vector<DirEntry> dir(entries.size() + 1);
    dir[0].name = QStringLiteral("Root Entry");
    dir[0].type = 5;
    std::vector<std::vector<quint32>> children(dir.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        dir[i + 1].name = entries[i].name.left(31);
        dir[i + 1].type = entries[i].stream ? 2 : 1;
        children[size_t(entries[i].parent + 1)].push_back(quint32(i + 1));
    }
    for (size_t p = 0; p < dir.size(); ++p) {
        std::sort(children[p].begin(), children[p].end(),
                  [&](quint32 a, quint32 b) { return nameLess(dir[a].name, dir[b].name); });
        dir[p].child = linkSiblings(dir, children[p], 0, children[p].size());
    }

    // Small streams go to the mini stream, the others to their own sectors.
    QByteArray miniStream;
    std::vector<quint32> miniFat;
    std::vector<std::pair<quint32, const QByteArray *>> large; // dir index, data
    for (size_t i = 0; i < entries.size(); ++i) {
        const QByteArray &data = entries[i].data;
        DirEntry &e = dir[i + 1];
        if (!entries[i].stream)
            continue;
        e.size = quint32(data.size());
        if (data.isEmpty()) {
            e.start = kEnd;
        } else if (data.size() < kCutoff) {
            const int first = int(miniFat.size());
            const int count = sectorsFor(data.size(), kMini);
            for (int k = 0; k < count; ++k)
                miniFat.push_back(k + 1 < count ? quint32(first + k + 1) : kEnd);
            e.start = quint32(first);
            miniStream += data;
            miniStream += QByteArray(count * kMini - data.size(), '\0');
        } else {
            large.push_back({quint32(i + 1), &data});
        }
    }

    const int dirSectors = sectorsFor(qsizetype(dir.size()) * 128, kSector);
    const int miniFatSectors = sectorsFor(qsizetype(miniFat.size()) * 4, kSector);
    const int miniStreamSectors = sectorsFor(miniStream.size(), kSector);
    int dataSectors = 0;
    for (const auto &l : large)
        dataSectors += sectorsFor(l.second->size(), kSector);
    const int other = dirSectors + miniFatSectors + miniStreamSectors + dataSectors;
    int fatSectors = 1;
    while (fatSectors * (kSector / 4) < fatSectors + other)
        ++fatSectors;
    if (fatSectors > 109)
        return {}; // would need DIFAT sectors (projects above about 7 MB)

    // Sector order: FAT, directory, mini FAT, mini stream, large streams.
    std::vector<quint32> fat(size_t(fatSectors) * (kSector / 4), kFree);
    quint32 next = 0;
    auto chain = [&](int count) {
        const quint32 first = next;
        for (int k = 0; k < count; ++k, ++next)
            fat[next] = k + 1 < count ? next + 1 : kEnd;
        return count ? first : kEnd;
    };
    for (int k = 0; k < fatSectors; ++k)
        fat[next++] = kFatSector;
    const quint32 dirStart = chain(dirSectors);
    const quint32 miniFatStart = chain(miniFatSectors);
    dir[0].start = chain(miniStreamSectors);
    dir[0].size = quint32(miniStream.size());
    QByteArray body;
    for (const auto &[index, data] : large) {
        dir[index].start = chain(sectorsFor(data->size(), kSector));
        body +=
            *data + QByteArray(sectorsFor(data->size(), kSector) * kSector - data->size(), '\0');
    }

    QByteArray out(kSector, '\0');
    char *h = out.data();
    std::memcpy(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    bytes::put16(h + 0x18, 0x003E);
    bytes::put16(h + 0x1A, 0x0003);
    bytes::put16(h + 0x1C, 0xFFFE);
    bytes::put16(h + 0x1E, 9);
    bytes::put16(h + 0x20, 6);
    bytes::put32(h + 0x2C, quint32(fatSectors));
    bytes::put32(h + 0x30, dirStart);
    bytes::put32(h + 0x38, kCutoff);
    bytes::put32(h + 0x3C, miniFatStart);
    bytes::put32(h + 0x40, quint32(miniFatSectors));
    bytes::put32(h + 0x44, kEnd);
    for (int k = 0; k < 109; ++k)
        bytes::put32(h + 0x4C + 4 * k, k < fatSectors ? quint32(k) : kFree);

    for (quint32 v : fat)
        bytes::append32(out, v);
    QByteArray dirBytes;
    for (const DirEntry &e : dir) {
        QByteArray d(128, '\0');
        char *p = d.data();
        for (int c = 0; c < e.name.size(); ++c)
            bytes::put16(p + 2 * c, e.name.at(c).unicode());
        bytes::put16(p + 0x40, quint16((e.name.size() + 1) * 2));
        p[0x42] = char(e.type);
        p[0x43] = 1; // black
        bytes::put32(p + 0x44, e.left);
        bytes::put32(p + 0x48, e.right);
        bytes::put32(p + 0x4C, e.child);
        bytes::put32(p + 0x74, e.start);
        bytes::put32(p + 0x78, e.size);
        dirBytes += d;
    }
    while (dirBytes.size() < dirSectors * kSector) {
        QByteArray unused(128, '\0');
        bytes::put32(unused.data() + 0x44, kNoStream);
        bytes::put32(unused.data() + 0x48, kNoStream);
        bytes::put32(unused.data() + 0x4C, kNoStream);
        dirBytes += unused;
    }
    out += dirBytes;
    QByteArray miniFatBytes;
    for (quint32 v : miniFat)
        bytes::append32(miniFatBytes, v);
    while (miniFatBytes.size() < miniFatSectors * kSector)
        bytes::append32(miniFatBytes, kFree);
    out += miniFatBytes;
    out += miniStream + QByteArray(miniStreamSectors * kSector - miniStream.size(), '\0');
    out += body;
    return out;
}

} // namespace quarrow
