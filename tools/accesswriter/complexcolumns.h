#pragma once

// Attachment columns as ACE stores them: the column holds a key; the files
// live in a hidden flat table f_<hex>_<column>, tied to the column through
// MSysComplexColumns and the template table MSysComplexType_Attachment.

#include "databasedesign.h"

#include <deque>
#include <vector>

namespace quarrow {

struct ComplexPlan
{
    struct Column
    {
        size_t table = 0;  // index into the design's tables
        size_t column = 0; // column number in that table
        size_t flat = 0;   // index into flatTables
        quint32 complexId = 0;
    };
    // Copies of the tables that have attachment columns, keys in place of
    // the attachment lists; indexed like the design's tables (null = unchanged).
    std::vector<const TableDesign *> tables;
    std::deque<TableDesign> rewritten;
    std::deque<TableDesign> flatTables;
    std::vector<Column> columns;
    bool any() const { return !columns.empty(); }
};

// Plans the flat tables of every attachment column of `tables`. Sets `error`
// for attachment columns in generated tables or cells that are not lists.
ComplexPlan planComplexColumns(const std::vector<TableDesign> &tables, QString *error);

TableDesign msysComplexColumnsTable();
TableDesign attachmentTemplateTable();

// The FileData form of one attachment: a type flag (0 raw, 1 deflated), the
// content length, then the content (header with the file extension, then
// the file), deflated when `compressed`.
QByteArray wrapAttachment(const Attachment &attachment);

} // namespace quarrow
