#include "usagemapwriter.h"

#include "bytes.h"

#include <map>

namespace quarrow {

namespace {

constexpr int kMapRowLength = 69;
constexpr int kInlineBitmapPages = 64 * 8;
constexpr quint32 kPagesPerBitmapPage = (kPageSize - 4) * 8;
constexpr int kReferenceEntries = 17;

} // namespace

quint32 UsageMapWriter::addMap(const std::vector<quint32> &pages, QString *error)
{
    QByteArray row(kMapRowLength, '\0');
    const quint32 start = pages.empty() ? 0 : (pages.front() & ~7u);
    if (pages.empty() || pages.back() - start < kInlineBitmapPages) {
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
        const quint32 entry = page / kPagesPerBitmapPage;
        if (entry >= kReferenceEntries) {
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
        const quint32 bit = page % kPagesPerBitmapPage;
        bitmap[bit / 8] = char(quint8(bitmap[bit / 8]) | (1u << (bit % 8)));
    }
    QByteArray row(kMapRowLength, '\0');
    row[0] = 0x01;
    for (const auto &[entry, number] : bitmapPages)
        bytes::put32(row.data() + 1 + 4 * int(entry), number);
    return row;
}

} // namespace quarrow
