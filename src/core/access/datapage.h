#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace quarrow {

class PageFile;

// Where one row lies on a data page.
struct RowBounds
{
    uint16_t start = 0;
    uint16_t end = 0;
    uint16_t flags = 0; // 0x8000 deleted or moved, 0x4000 overflow pointer

    bool isDeleted() const { return flags & 0x8000; }
    bool isOverflow() const { return (flags & 0xC000) == 0x4000; }
};

// Row-level helpers for data pages (type 0x01) of either format.
class DataPage
{
public:
    DataPage(const uint8_t *page, int pageSize, bool jet3) : mPage(page), mPageSize(pageSize), mJet3(jet3) {}

    int rowCount() const;
    // False when the row's entry is missing or its bounds do not make sense.
    bool row(int index, RowBounds &bounds) const;
    uint32_t owner() const;

private:
    const uint8_t *mPage;
    int mPageSize;
    bool mJet3;
};

// The bytes of row `pointer` (a stored pg_row) copied into `out`. Throws a
// Damaged AccessError naming `what` when the page or row is not there.
void readRowAt(const PageFile &file, bool jet3, uint32_t pointer, const QString &what, std::vector<uint8_t> &out);

// The pages a usage map marks, ascending, all inside the file; the first
// marked page beyond the end of the file (a truncated file) goes to
// `beyondEnd` when given, else 0. Throws a Damaged AccessError naming `what`
// when the map itself cannot be read.
std::vector<uint32_t> readUsageMap(const PageFile &file, bool jet3, uint32_t pointer, const QString &what,
                                   uint32_t *beyondEnd = nullptr);

} // namespace quarrow
