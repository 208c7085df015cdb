/*
 * Turns an ascending list of page numbers into one usage-map row and stores it through the holder
 * filler, whose returned page/row pointer becomes the result. Pages that fit one window starting
 * at a multiple of 8 are listed in a bitmap inside the row. Wider sets go through referenceMap,
 * which allocates bitmap pages as needed and writes their page numbers into the row's slots.
 */
#include "usagemapwriter.h"

#include "bytes.h"

#include <map>

namespace quarrow {

namespace {

// Map rows: type byte, then a start page and a bitmap (64 bytes in Jet 4,
// 128 in Jet 3), or as many bitmap-page numbers as fit the same length.
int mapRowLength(const PageStore &store)
{
    return store.jet3() ? 133 : 69;
}
quint32 inlineBitmapPages(const PageStore &store)
{
    // Five header bytes (type and start page) leave 64 bitmap bytes in Jet 4 and 128 in Jet 3, so
    // 512 or 1024 pages.
    return quint32(mapRowLength(store) - 5) * 8;
}
quint32 pagesPerBitmapPage(const PageStore &store)
{
    return quint32(store.pageSize() - 4) * 8;
}
quint32 referenceEntries(const PageStore &store)
{
    return quint32(mapRowLength(store) - 1) / 4;
}

} // namespace

quint32 UsageMapWriter::addMap(const std::vector<quint32> &pages, QString *error)
{
    QByteArray row(mapRowLength(mStore), '\0');
    // Rounding down to a multiple of 8 puts bit 0 at a byte boundary: pages {13, 20} give start 8
    // and set bit 5 of byte 5 and bit 4 of byte 6. Only pages.back() is compared, which is why the
    // list must be ascending.
    const quint32 start = pages.empty() ? 0 : (pages.front() & ~7u);
    if (pages.empty() || pages.back() - start < inlineBitmapPages(mStore)) {
        bytes::put32(row.data() + 1, start);
        for (quint32 page : pages) {
            const quint32 bit = page - start;
            row[5 + bit / 8] = char(quint8(row[5 + bit / 8]) | (1u << (bit % 8)));
        }
    } else {
        row = referenceMap(pages, error);
        if (row.isEmpty())
            return 0;
    }
    return mHolders.add(row);
}

QByteArray UsageMapWriter::referenceMap(const std::vector<quint32> &pages, QString *error)
{
    std::map<quint32, quint32> bitmapPages; // entry index -> 0x05 page
    for (quint32 page : pages) {
        const quint32 entry = page / pagesPerBitmapPage(mStore);
        if (entry >= referenceEntries(mStore)) {
            *error = QStringLiteral("page %1 lies beyond what a usage map can reach").arg(page);
            return {};
        }
        auto found = bitmapPages.find(entry);
        if (found == bitmapPages.end()) {
            const quint32 number = mStore.allocate();
            char *p = mStore.page(number);
            p[0] = 0x05;
            p[1] = 0x01;
            found = bitmapPages.emplace(entry, number).first;
        }
        char *bitmap = mStore.page(found->second) + 4;
        const quint32 bit = page % pagesPerBitmapPage(mStore);
        bitmap[bit / 8] = char(quint8(bitmap[bit / 8]) | (1u << (bit % 8)));
    }
    QByteArray row(mapRowLength(mStore), '\0');
    row[0] = 0x01;
    for (const auto &[entry, number] : bitmapPages)
        bytes::put32(row.data() + 1 + 4 * int(entry), number);
    return row;
}

} // namespace quarrow
