#include "pagestore.h"

#include "bytes.h"

namespace quarrow {

quint32 PageStore::allocate()
{
    mPages.emplace_back(pageSize(), '\0');
    return quint32(mPages.size() - 1);
}

void RowPageFiller::openPage()
{
    const quint32 number = mStore.allocate();
    char *p = mStore.page(number);
    p[0] = 0x01;
    p[1] = 0x01;
    bytes::put16(p + 2, quint16(mStore.pageSize() - mStore.dataHeader()));
    bytes::put32(p + 4, mOwner);
    mPages.push_back(number);
    mRows = 0;
    mFreeEnd = mStore.pageSize();
}

quint32 RowPageFiller::add(const QByteArray &row)
{
    const int header = mStore.dataHeader();
    const bool fits = !mPages.empty() && mRows < kMaxRowsPerPage &&
                      header + 2 * (mRows + 1) <= mFreeEnd - row.size();
    if (!fits)
        openPage();
    const quint32 number = mPages.back();
    char *p = mStore.page(number);
    mFreeEnd -= int(row.size());
    std::memcpy(p + mFreeEnd, row.constData(), size_t(row.size()));
    bytes::put16(p + mStore.dataHeader() + 2 * mRows, quint16(mFreeEnd));
    ++mRows;
    bytes::put16(p + mStore.rowCountOffset(), quint16(mRows));
    bytes::put16(p + 2, quint16(mFreeEnd - mStore.dataHeader() - 2 * mRows));
    return bytes::pgRow(number, quint32(mRows - 1));
}

void RowPageFiller::setRowFlags(quint32 pgRow, quint16 flags)
{
    char *entry = mStore.page(pgRow >> 8) + mStore.dataHeader() + 2 * (pgRow & 0xFF);
    bytes::put16(entry, bytes::get16(entry) | flags);
}

quint32 RowPageFiller::addOnNewPage(const QByteArray &row)
{
    openPage();
    return add(row);
}

} // namespace quarrow
