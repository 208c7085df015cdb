#include "datapage.h"

#include "accesserror.h"
#include "bytes.h"
#include "pagefile.h"

namespace quarrow {

int DataPage::rowCount() const
{
    const int count = readU16(mPage + (mJet3 ? 8 : 12));
    // Each entry takes two bytes of the page: a larger count is damage, and
    // the entries that do fit are still read.
    const int tableStart = mJet3 ? 10 : 14;
    return std::min(count, (mPageSize - tableStart) / 2);
}

bool DataPage::row(int index, RowBounds &bounds) const
{
    const int tableStart = mJet3 ? 10 : 14;
    if (index < 0 || index >= rowCount())
        return false;
    const uint16_t entry = readU16(mPage + tableStart + 2 * index);
    const int start = entry & 0x1FFF;
    int end = mPageSize;
    if (index > 0)
        end = readU16(mPage + tableStart + 2 * (index - 1)) & 0x1FFF;
    // A row starts after its own entry in the offset table and ends where
    // the previous row begins.
    if (start < tableStart + 2 * (index + 1) || start >= end || end > mPageSize)
        return false;
    bounds.start = uint16_t(start);
    bounds.end = uint16_t(end);
    bounds.flags = entry & 0xC000;
    return true;
}

uint32_t DataPage::owner() const
{
    return readU32(mPage + 4);
}

void readRowAt(const PageFile &file, bool jet3, uint32_t pointer, const QString &what, std::vector<uint8_t> &out)
{
    const PageRow at = PageRow::from(pointer);
    const Page held = file.pageOrNull(at.page);
    const uint8_t *page = held.data();
    RowBounds bounds;
    if (!page || page[0] != 0x01 || !DataPage(page, file.pageSize(), jet3).row(at.row, bounds))
        throw AccessError::damaged(file.path(), QStringLiteral("%1 points at a missing row (page %2, row %3)")
                                                    .arg(what).arg(at.page).arg(at.row));
    out.assign(page + bounds.start, page + bounds.end);
}

namespace {

// Returns the first marked page beyond the end of the file, or 0.
uint64_t addBits(const uint8_t *bits, size_t length, uint64_t firstPage, uint32_t pageCount, std::vector<uint32_t> &pages)
{
    for (size_t byte = 0; byte < length; ++byte) {
        if (bits[byte] == 0)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(bits[byte] & (1 << bit)))
                continue;
            const uint64_t page = firstPage + byte * 8 + uint64_t(bit);
            if (page >= pageCount)
                return page;
            pages.push_back(uint32_t(page));
        }
    }
    return 0;
}

} // namespace

std::vector<uint32_t> readUsageMap(const PageFile &file, bool jet3, uint32_t pointer, const QString &what,
                                   uint32_t *beyondEnd)
{
    uint64_t missing = 0;
    if (beyondEnd)
        *beyondEnd = 0;
    const auto note = [&](uint64_t page) {
        if (page != 0 && missing == 0)
            missing = page;
    };
    const auto done = [&](std::vector<uint32_t> &pages) {
        if (beyondEnd)
            *beyondEnd = uint32_t(std::min<uint64_t>(missing, UINT32_MAX));
        return std::move(pages);
    };
    std::vector<uint8_t> row;
    readRowAt(file, jet3, pointer, what, row);
    std::vector<uint32_t> pages;
    if (row.empty())
        return pages;
    if (row[0] == 0x00) {
        if (row.size() < 5)
            throw AccessError::damaged(file.path(), QStringLiteral("%1 is cut short").arg(what));
        note(addBits(row.data() + 5, row.size() - 5, readU32(row.data() + 1), file.pageCount(), pages));
        return done(pages);
    }
    if (row[0] != 0x01)
        throw AccessError::damaged(file.path(), QStringLiteral("%1 has an unknown map type %2").arg(what).arg(row[0]));
    const uint64_t pagesPerMapPage = uint64_t(file.pageSize() - 4) * 8;
    for (size_t entry = 0; 1 + entry * 4 + 4 <= row.size(); ++entry) {
        const uint32_t mapPage = readU32(row.data() + 1 + entry * 4);
        if (mapPage == 0)
            continue;
        const Page held = file.pageOrNull(mapPage);
        const uint8_t *bytes = held.data();
        if (!bytes || bytes[0] != 0x05)
            throw AccessError::damaged(file.path(), QStringLiteral("%1 refers to page %2, which is not a map page").arg(what).arg(mapPage));
        note(addBits(bytes + 4, size_t(file.pageSize() - 4), entry * pagesPerMapPage, file.pageCount(), pages));
    }
    return done(pages);
}

} // namespace quarrow
