#include "longvalue.h"

#include "accesserror.h"
#include "bytes.h"
#include "datapage.h"
#include "pagefile.h"

#include <algorithm>

namespace quarrow {

void LongValueReader::fail(const QString &column, const QString &table, const QString &detail) const
{
    throw AccessError::damaged(mFile.path(), QStringLiteral("the value of column \"%1\" of %2 %3").arg(column, table, detail));
}

void LongValueReader::read(const uint8_t *field, size_t length, const QString &column, const QString &table,
                           std::vector<uint8_t> &out) const
{
    out.clear();
    if (length < 12) {
        // Access writes nothing shorter than the header; a few bytes here
        // are either an empty value or damage, and there is no data to show.
        return;
    }
    const uint32_t lengthAndFlags = readU32(field);
    const uint32_t pointer = readU32(field + 4);
    size_t total = lengthAndFlags & 0x3FFFFFFF;

    if (lengthAndFlags & 0x80000000) {
        const size_t available = length - 12;
        out.assign(field + 12, field + 12 + std::min(total, available));
        return;
    }
    // A value can never be longer than the file that holds it.
    if (int64_t(total) > mFile.size())
        fail(column, table, QStringLiteral("claims %1 bytes").arg(total));
    if (lengthAndFlags & 0x40000000) {
        Page holder;
        size_t rowLength = 0;
        const uint8_t *row = rowBytes(pointer, holder, rowLength, column, table);
        out.assign(row, row + std::min(total, rowLength));
        return;
    }
    out.reserve(total);
    uint32_t next = pointer;
    // Each row of a chain carries at least one byte, so a chain longer than
    // the value (or the file's pages) is a loop.
    size_t hops = 0;
    const size_t maxHops = std::min<size_t>(total + 1, size_t(mFile.pageCount()) * 256);
    while (out.size() < total) {
        if (next == 0)
            fail(column, table, QStringLiteral("ends early"));
        if (++hops > maxHops)
            fail(column, table, QStringLiteral("loops"));
        Page holder;
        size_t rowLength = 0;
        const uint8_t *row = rowBytes(next, holder, rowLength, column, table);
        if (rowLength < 4)
            fail(column, table, QStringLiteral("has a piece that is cut short"));
        next = readU32(row);
        const size_t chunk = std::min(rowLength - 4, total - out.size());
        // Access never writes an empty piece; a chain of them could only
        // go round in circles.
        if (chunk == 0)
            fail(column, table, QStringLiteral("has an empty piece"));
        out.insert(out.end(), row + 4, row + 4 + chunk);
    }
}

const uint8_t *LongValueReader::rowBytes(uint32_t pointer, Page &holder, size_t &rowLength, const QString &column,
                                         const QString &table) const
{
    const PageRow at = PageRow::from(pointer);
    holder = mFile.pageOrNull(at.page);
    const uint8_t *page = holder.data();
    RowBounds bounds;
    if (!page || page[0] != 0x01 || !DataPage(page, mFile.pageSize(), mJet3).row(at.row, bounds))
        fail(column, table, QStringLiteral("points at a missing piece (page %1, row %2)").arg(at.page).arg(at.row));
    rowLength = bounds.end - bounds.start;
    return page + bounds.start;
}

} // namespace quarrow
