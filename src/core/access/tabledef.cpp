#include "tabledef.h"

#include "accesserror.h"
#include "bytes.h"
#include "pagefile.h"
#include "textcodec.h"

#include <algorithm>
#include <unordered_set>

namespace quarrow {

namespace {

struct Layout
{
    int rowCount, tableType, maxColumns, varColumns, columns, realIndexes, ownedMap, firstBlock;
    int realIndexBlock, descriptor;
};

constexpr Layout kJet3{12, 20, 21, 23, 25, 31, 35, 43, 8, 18};
constexpr Layout kJet4{16, 40, 41, 43, 45, 51, 55, 63, 12, 25};

// Jet limits a table to 255 columns; deleted ones still count in rows, so
// allow some room before calling a definition damaged.
constexpr int kMaxColumns = 4096;

// The logical definition: the first page whole, then each continuation page
// from byte 8. A chain that revisits a page or leaves the file is damage.
std::vector<uint8_t> gatherDefinition(const PageFile &file, uint32_t first, const QString &what)
{
    std::vector<uint8_t> buffer;
    std::unordered_set<uint32_t> seen;
    const int pageSize = file.pageSize();
    uint32_t page = first;
    while (page != 0) {
        if (!seen.insert(page).second)
            throw AccessError::damaged(file.path(), QStringLiteral("the definition of %1 loops back to page %2").arg(what).arg(page));
        const Page held = file.pageOrNull(page);
        const uint8_t *bytes = held.data();
        if (!bytes)
            throw AccessError::damaged(file.path(), QStringLiteral("the definition of %1 points past the end of the file (page %2)").arg(what).arg(page));
        if (bytes[0] != 0x02)
            throw AccessError::damaged(file.path(), QStringLiteral("page %1 should hold the definition of %2 but does not").arg(page).arg(what));
        const size_t skip = buffer.empty() ? 0 : 8;
        buffer.insert(buffer.end(), bytes + skip, bytes + pageSize);
        page = readU32(bytes + 4);
    }
    return buffer;
}

Column readDescriptor(const uint8_t *d, bool jet3)
{
    Column column;
    column.type = JetType(d[0]);
    if (jet3) {
        column.number = readU16(d + 1);
        column.varIndex = readU16(d + 3);
        column.precision = d[11];
        column.scale = d[12];
        column.flags = d[13];
        column.fixedOffset = readU16(d + 14);
        column.length = readU16(d + 16);
    } else {
        column.number = readU16(d + 5);
        column.varIndex = readU16(d + 7);
        column.precision = d[11];
        column.scale = d[12];
        column.complexId = readU32(d + 11);
        column.flags = d[15];
        column.extraFlags = d[16];
        column.fixedOffset = readU16(d + 21);
        column.length = readU16(d + 23);
    }
    return column;
}

} // namespace

TableDef TableDef::read(const PageFile &file, bool jet3, const TextCodec &codec, uint32_t page,
                        const QString &what)
{
    const std::vector<uint8_t> buffer = gatherDefinition(file, page, what);
    const ByteSpan span{buffer.data(), buffer.size()};
    const Layout &at = jet3 ? kJet3 : kJet4;
    auto damaged = [&](const QString &detail) {
        return AccessError::damaged(file.path(), QStringLiteral("the definition of %1 %2").arg(what, detail));
    };

    if (!span.has(0, size_t(at.firstBlock)))
        throw damaged(QStringLiteral("is cut short in its header"));

    TableDef def;
    def.page = page;
    def.rowCount = readU32(span.data + at.rowCount);
    def.systemType = span.data[at.tableType] == 'S';
    def.maxColumns = readU16(span.data + at.maxColumns);
    def.varColumns = readU16(span.data + at.varColumns);
    const uint16_t columnCount = readU16(span.data + at.columns);
    const uint32_t realIndexes = readU32(span.data + at.realIndexes);
    def.ownedPagesMap = readU32(span.data + at.ownedMap);
    if (columnCount > kMaxColumns || realIndexes > 1000)
        throw damaged(QStringLiteral("gives impossible counts (%1 columns, %2 indexes)").arg(columnCount).arg(realIndexes));

    size_t offset = size_t(at.firstBlock) + size_t(realIndexes) * size_t(at.realIndexBlock);
    def.columns.reserve(columnCount);
    for (int i = 0; i < columnCount; ++i) {
        if (!span.has(offset, size_t(at.descriptor)))
            throw damaged(QStringLiteral("is cut short in its column descriptors"));
        def.columns.push_back(readDescriptor(span.data + offset, jet3));
        offset += size_t(at.descriptor);
    }
    for (Column &column : def.columns) {
        const size_t lengthSize = jet3 ? 1 : 2;
        if (!span.has(offset, lengthSize))
            throw damaged(QStringLiteral("is cut short in its column names"));
        const size_t nameLength = jet3 ? span.data[offset] : readU16(span.data + offset);
        offset += lengthSize;
        if (!span.has(offset, nameLength))
            throw damaged(QStringLiteral("is cut short in its column names"));
        codec.append(span.data + offset, nameLength, column.name);
        offset += nameLength;
    }

    std::stable_sort(def.columns.begin(), def.columns.end(),
                     [](const Column &a, const Column &b) { return a.number < b.number; });
    uint16_t fixedOrdinal = 0;
    for (Column &column : def.columns)
        if (column.isFixed())
            column.fixedOrdinal = fixedOrdinal++;
    return def;
}

} // namespace quarrow
