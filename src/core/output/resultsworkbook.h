#pragma once

#include "output/hitrows.h"

#include <QString>

#include <functional>
#include <vector>

namespace quarrow {

// The limits of one sheet of an .xlsx workbook.
inline constexpr int kSheetRowLimit = 1048576;
inline constexpr int kCellTextLimit = 32767;

// A cell text that fits in a cell: longer texts are cut to kCellTextLimit
// UTF-16 code units, the last of them the mark "…" (a surrogate pair is
// never split).
QString fitCellText(const QString &text);

// Writes every row (ticked or not) into a new .xlsx workbook at `path`.
// Row 1 holds the headers "File", "Text", "Table", "Field" of the columns
// whose cell in the first row is not empty, side by side; each hit row then
// fills one sheet row with its non-empty cells from column A on, so an empty
// cell moves the next one left. Every value is a text cell, written
// unchanged ("=" included: a text cell never becomes a formula); each
// column is as wide as its longest text. When the rows do not fit in one
// sheet (header row included, `rowsPerSheet` rows a sheet), the rest go on in
// Sheet2, Sheet3, …, each starting with the same header row.
//
// Written in libxlsxwriter's constant-memory mode: memory stays flat however
// many rows there are; rows are spooled to temporary files in `tempFolder`.
// Runs on any thread; the rows must not change meanwhile. Throws
// RuntimeError naming the file and the cause; an empty row list writes
// nothing.
void WriteResultsWorkbook(const HitRows &rows, const QString &path, const QString &tempFolder,
                          int rowsPerSheet = kSheetRowLimit);
inline void WriteResultsWorkbook(const std::vector<HitRow> &rows, const QString &path,
                                 const QString &tempFolder, int rowsPerSheet = kSheetRowLimit)
{
    WriteResultsWorkbook(HitRowVector(rows), path, tempFolder, rowsPerSheet);
}

// A new, empty file named Quarrow-results-XXXXXX.xlsx in `folder` that
// stays after the call; returns its path. Throws RuntimeError when none can
// be made.
QString createWorkbookFile(const QString &folder);

} // namespace quarrow
