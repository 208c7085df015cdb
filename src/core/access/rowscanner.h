#pragma once

#include "tabledef.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace quarrow {

class PageFile;

// Where one field's value lies in a row. A Boolean has no bytes: its value
// is `flag`.
struct FieldSlice
{
    uint32_t offset = 0;
    uint32_t length = 0;
    bool isNull = true;
    bool flag = false;
};

// Walks the live rows of one table: the pages of its owned-pages map that
// really belong to it, deleted rows skipped, overflow rows followed. Each
// row is copied out, so it stays valid while other pages are read.
class RowScanner
{
public:
    // Throws a Damaged AccessError when the table's page map is unreadable.
    RowScanner(const PageFile &file, bool jet3, const TableDef &def, const QString &what);

    // Copies the next live row into `row`; false at the end of the table.
    // Throws a Damaged AccessError for a row that cannot be reached.
    bool next(std::vector<uint8_t> &row);
    // The same without a copy where it can: `data` points into the file's
    // page when the file's pages stay put (any file that is not RC4-encoded),
    // else into `buffer`, which holds a copy. Valid until the next call.
    bool next(const uint8_t *&data, size_t &length, std::vector<uint8_t> &buffer);
    // Where the row that next() returned last is stored (page, row number
    // on the page), for failure descriptions.
    uint32_t lastPage() const { return mLastPage; }
    int lastRow() const { return mLastRow; }

private:
    void copyOverflowTarget(const uint8_t *pointerBytes, size_t length, std::vector<uint8_t> &row);

    const PageFile &mFile;
    bool mJet3;
    uint32_t mTablePage;
    QString mWhat;
    std::vector<uint32_t> mPages;
    size_t mPageIndex = 0;
    int mRowIndex = 0;
    uint32_t mLastPage = 0;
    int mLastRow = 0;
};

// Splits a stored row into one slice per column of `def` (same order).
// False when the row's own structure is broken.
bool crackRow(const TableDef &def, bool jet3, const uint8_t *row, size_t length, std::vector<FieldSlice> &out);

} // namespace quarrow
