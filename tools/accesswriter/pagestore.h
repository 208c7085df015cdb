#pragma once

// The pages of a database being written, held in memory, and the filling of
// data pages with rows.

#include <QByteArray>

#include <vector>

namespace quarrow {

constexpr int kMaxRowsPerPage = 255;

// Pages of 4096 bytes (Jet 4, ACE) or 2048 bytes (Jet 3), whose data pages
// have a 14- or 10-byte header.
class PageStore
{
public:
    explicit PageStore(bool jet3 = false) : mJet3(jet3) {}
    bool jet3() const { return mJet3; }
    int pageSize() const { return mJet3 ? 2048 : 4096; }
    int dataHeader() const { return mJet3 ? 10 : 14; }
    int rowCountOffset() const { return mJet3 ? 8 : 12; }
    // The longest row a data page takes: the page minus header and one offset.
    int maxRowLength() const { return pageSize() - dataHeader() - 2; }
    // Appends a zeroed page and returns its number.
    quint32 allocate();
    quint32 count() const { return quint32(mPages.size()); }
    char *page(quint32 number) { return mPages[number].data(); }
    const QByteArray &pageBytes(quint32 number) const { return mPages[number]; }

private:
    bool mJet3;
    std::vector<QByteArray> mPages;
};

// Packs rows onto data pages owned by `owner` (a TDEF page, 0 for usage-map
// holders, or the LVAL mark), opening a new page when the current one is full.
// Rows go from the page end downward in row-number order with no gaps, which
// is how readers find each row's length.
class RowPageFiller
{
public:
    RowPageFiller(PageStore &store, quint32 owner) : mStore(store), mOwner(owner) {}

    // Stores `row` (at most maxRowLength() bytes) and returns its page/row pointer.
    quint32 add(const QByteArray &row);
    // Like add(), but always on a fresh page (used for full long-value chunks).
    quint32 addOnNewPage(const QByteArray &row);
    const std::vector<quint32> &pages() const { return mPages; }
    // ORs `flags` (0x4000 overflow, 0x8000 moved, 0xC000 deleted) into the
    // row-offset entry of the row at `pgRow`.
    void setRowFlags(quint32 pgRow, quint16 flags);

private:
    void openPage();

    PageStore &mStore;
    quint32 mOwner;
    std::vector<quint32> mPages;
    int mRows = 0;
    int mFreeEnd = 0;
};

} // namespace quarrow
