#pragma once

#include "pagefile.h"
#include "tabledef.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace quarrow {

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
// really belong to it, deleted rows skipped, overflow rows followed. Used by
// one thread; it must not outlive its PageFile.
class RowScanner
{
public:
    // Throws a Damaged AccessError when the table's page map is unreadable.
    RowScanner(const PageFile &file, bool jet3, const TableDef &def, const QString &what);

    // Copies the next live row into `row`; false at the end of the table.
    // Throws a Damaged AccessError for a row that cannot be reached, and
    // once at the end when the page map marks pages beyond the end of the
    // file (then false).
    bool next(std::vector<uint8_t> &row);
    // The same without a copy where it can: `data` points into the page the
    // scanner holds (a row stored in place) or into `buffer`, which holds a
    // copy (a moved row). Either stays valid, whatever else is read from the
    // file meanwhile, until the next call or the scanner's end.
    bool next(const uint8_t *&data, size_t &length, std::vector<uint8_t> &buffer);
    // Where the row that next() returned last is stored (page, row number
    // on the page), for failure descriptions.
    uint32_t lastPage() const { return mLastPage; }
    int lastRow() const { return mLastRow; }

private:
    void nextPage();
    void copyOverflowTarget(const uint8_t *pointerBytes, size_t length, std::vector<uint8_t> &row);

    const PageFile &mFile;
    bool mJet3;
    uint32_t mTablePage;
    QString mWhat;
    std::vector<uint32_t> mPages;
    Page mPage; // page mPages[mPageIndex] once read: the rows handed out lie in it
    size_t mPageIndex = 0;
    int mRowIndex = 0;
    uint32_t mLastPage = 0;
    int mLastRow = 0;
    uint32_t mBeyondEnd = 0; // the first page the map marks past the end of a cut-short file, or 0
};

// Splits a stored row into one slice per column of `def` (same order).
// False when the row's own structure is broken.
bool crackRow(const TableDef &def, bool jet3, const uint8_t *row, size_t length, std::vector<FieldSlice> &out);

} // namespace quarrow
