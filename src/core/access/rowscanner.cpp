#include "rowscanner.h"

#include "accesserror.h"
#include "bytes.h"
#include "datapage.h"
#include "pagefile.h"

#include <utility>

namespace quarrow {

namespace {

// An overflow pointer may lead to another one; real files never chain more
// than once, so a longer chain is a loop.
constexpr int kMaxOverflowHops = 8;

} // namespace

RowScanner::RowScanner(const PageFile &file, bool jet3, const TableDef &def, const QString &what)
    : mFile(file), mJet3(jet3), mTablePage(def.page), mWhat(what)
{
    mPages = readUsageMap(file, jet3, def.ownedPagesMap, QStringLiteral("the page map of %1").arg(what), &mBeyondEnd);
}

bool RowScanner::next(std::vector<uint8_t> &row)
{
    const uint8_t *data = nullptr;
    size_t length = 0;
    if (!next(data, length, row))
        return false;
    if (data != row.data())
        row.assign(data, data + length);
    return true;
}

bool RowScanner::next(const uint8_t *&rowData, size_t &rowLength, std::vector<uint8_t> &row)
{
    while (mPageIndex < mPages.size()) {
        if (!mPage)
            mPage = mFile.pageOrNull(mPages[mPageIndex]);
        const uint8_t *page = mPage.data();
        // Pages that are not this table's data pages are skipped: maps of
        // real files sometimes still mark pages that were freed.
        if (!page || page[0] != 0x01 || DataPage(page, mFile.pageSize(), mJet3).owner() != mTablePage) {
            nextPage();
            continue;
        }
        const DataPage data(page, mFile.pageSize(), mJet3);
        while (mRowIndex < data.rowCount()) {
            RowBounds bounds;
            const bool valid = data.row(mRowIndex++, bounds);
            if (!valid || bounds.isDeleted())
                continue;
            mLastPage = mPages[mPageIndex];
            mLastRow = mRowIndex - 1;
            if (bounds.isOverflow()) {
                copyOverflowTarget(page + bounds.start, bounds.end - bounds.start, row);
                rowData = row.data();
                rowLength = row.size();
                return true;
            }
            rowData = page + bounds.start;
            rowLength = bounds.end - bounds.start;
            return true;
        }
        nextPage();
    }
    // The rows there are lost: say so once rather than end as if complete.
    if (const uint32_t missing = std::exchange(mBeyondEnd, 0))
        throw AccessError::damaged(mFile.path(), QStringLiteral("%1 has rows on page %2, which lies beyond the end of the file "
                                                                "(the file is cut short)")
                                                     .arg(mWhat)
                                                     .arg(missing));
    return false;
}

void RowScanner::nextPage()
{
    ++mPageIndex;
    mRowIndex = 0;
    mPage = Page();
}

void RowScanner::copyOverflowTarget(const uint8_t *pointerBytes, size_t length, std::vector<uint8_t> &row)
{
    std::vector<uint8_t> pointer(pointerBytes, pointerBytes + length);
    for (int hop = 0; hop < kMaxOverflowHops; ++hop) {
        if (pointer.size() < 4)
            throw AccessError::damaged(mFile.path(), QStringLiteral("a moved row of %1 has no forward pointer").arg(mWhat));
        const PageRow at = PageRow::from(readU32(pointer.data()));
        const Page held = mFile.pageOrNull(at.page);
        const uint8_t *page = held.data();
        RowBounds bounds;
        if (!page || page[0] != 0x01 || !DataPage(page, mFile.pageSize(), mJet3).row(at.row, bounds))
            throw AccessError::damaged(mFile.path(), QStringLiteral("a moved row of %1 points at a missing row (page %2, row %3)")
                                                         .arg(mWhat).arg(at.page).arg(at.row));
        if (!bounds.isOverflow()) {
            row.assign(page + bounds.start, page + bounds.end);
            return;
        }
        pointer.assign(page + bounds.start, page + bounds.end);
    }
    throw AccessError::damaged(mFile.path(), QStringLiteral("the moved rows of %1 point at each other in a loop").arg(mWhat));
}

namespace {

// Offsets of the variable-length slots, read from the row trailer.
struct VarTable
{
    int count = 0;
    // Slot i's offset; slot `count` is the end of the variable data.
    std::vector<uint32_t> *offsets = nullptr;
};

bool isSet(const uint8_t *mask, int bit)
{
    return (mask[bit / 8] >> (bit % 8)) & 1;
}

bool readVarTableJet4(const uint8_t *row, size_t length, size_t nullLength, std::vector<uint32_t> &offsets, size_t &dataEnd)
{
    if (length < 2 + nullLength + 2)
        return false;
    const size_t countAt = length - nullLength - 2;
    const int count = readU16(row + countAt);
    if (countAt < 2 + 2 * size_t(count + 1))
        return false;
    offsets.resize(size_t(count) + 1);
    for (int i = 0; i <= count; ++i)
        offsets[size_t(i)] = readU16(row + countAt - 2 - 2 * size_t(i));
    dataEnd = countAt - 2 * size_t(count + 1);
    return true;
}

bool readVarTableJet3(const uint8_t *row, size_t length, size_t nullLength, std::vector<uint32_t> &offsets, size_t &dataEnd)
{
    if (length < 1 + nullLength + 1)
        return false;
    const size_t countAt = length - nullLength - 1;
    const int count = row[countAt];
    size_t jumps = (length - 1) / 256;
    if (countAt < 1 + jumps + size_t(count) + 1)
        return false;
    const size_t first = countAt - 1 - jumps; // position of slot 0's byte
    // The last jump byte is a dummy when the offsets themselves end below
    // its 256-byte boundary.
    size_t meaningful = jumps;
    if (jumps > 0 && (first - size_t(count)) / 256 < jumps)
        meaningful = jumps - 1;
    offsets.resize(size_t(count) + 1);
    for (int i = 0; i <= count; ++i) {
        uint32_t offset = row[first - size_t(i)];
        for (size_t k = 0; k < meaningful; ++k)
            if (row[countAt - 1 - k] <= i)
                offset += 256;
        offsets[size_t(i)] = offset;
    }
    dataEnd = first - size_t(count);
    return true;
}

} // namespace

bool crackRow(const TableDef &def, bool jet3, const uint8_t *row, size_t length, std::vector<FieldSlice> &out)
{
    thread_local std::vector<uint32_t> offsets;
    const size_t countSize = jet3 ? 1 : 2;
    if (length < countSize)
        return false;
    const int rowColumns = jet3 ? row[0] : readU16(row);
    const size_t nullLength = (size_t(rowColumns) + 7) / 8;
    if (length < countSize + nullLength)
        return false;
    const uint8_t *mask = row + length - nullLength;

    size_t dataEnd = length - nullLength;
    int rowVarCount = 0;
    offsets.clear();
    if (def.varColumns > 0) {
        const bool ok = jet3 ? readVarTableJet3(row, length, nullLength, offsets, dataEnd)
                             : readVarTableJet4(row, length, nullLength, offsets, dataEnd);
        if (!ok)
            return false;
        rowVarCount = int(offsets.size()) - 1;
    }
    const int rowFixedCount = rowColumns - rowVarCount;

    out.resize(def.columns.size());
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const Column &column = def.columns[i];
        FieldSlice &slice = out[i];
        slice = FieldSlice();
        const bool bit = column.number < rowColumns && isSet(mask, column.number);
        if (column.type == JetType::Boolean && !column.isCalculated()) {
            slice.isNull = false;
            slice.flag = bit;
            continue;
        }
        if (!bit)
            continue;
        if (column.isFixed()) {
            if (column.fixedOrdinal >= rowFixedCount)
                continue;
            const size_t start = countSize + column.fixedOffset;
            if (start + column.length > dataEnd)
                return false;
            slice.offset = uint32_t(start);
            slice.length = column.length;
        } else {
            if (column.varIndex >= rowVarCount)
                continue;
            const uint32_t start = offsets[column.varIndex];
            const uint32_t end = offsets[size_t(column.varIndex) + 1];
            if (start > end || end > dataEnd)
                return false;
            slice.offset = start;
            slice.length = end - start;
            // A calculated result that was never computed has length 0.
            if (column.isCalculated() && !column.isLongValue() && column.length != 0 && slice.length >= 20
                && readU32(row + start + 16) == 0)
                continue;
        }
        slice.isNull = false;
    }
    return true;
}

} // namespace quarrow
