/*
 * Rewrites attachment columns into the form ACE stores them in. planComplexColumns walks the
 * design's tables in order. It copies each table that has attachment columns into `rewritten` and
 * replaces each attachment cell with a row key. For each such column it builds a flat table whose
 * rows hold the wrapped files, plus the key and a running id. `plan.tables` points at either the
 * caller's table or its copy, so the caller's vector must outlive the plan. Both tables use deques
 * so that the references and pointers taken after `emplace_back` stay valid as more tables are
 * added.
 */
#include "complexcolumns.h"

#include "bytes.h"

#include <QCryptographicHash>

namespace quarrow {

namespace {

std::vector<ColumnDesign> attachmentColumns()
{
    // Six columns in this order; flatRow fills its values in the same order, then appends the key
    // and id that flatTable adds last.
    return {column("FileData", ColumnType::Ole),  column("FileFlags", ColumnType::Long),
            column("FileName", ColumnType::Text), column("FileTimeStamp", ColumnType::DateTime),
            column("FileType", ColumnType::Text), column("FileURL", ColumnType::Memo)};
}

// f_ + 32 hex digits (stable for the same table and column) + _ + column name.
QString flatTableName(const QString &table, const QString &column)
{
    // The '/' keeps pairs such as "ab"+"c" and "a"+"bc" from hashing alike; the 16 MD5 bytes give
    // the 32 hex digits.
    const QByteArray hash = QCryptographicHash::hash((table + QLatin1Char('/') + column).toUtf8(),
                                                     QCryptographicHash::Md5);
    return QStringLiteral("f_%1_%2").arg(QString::fromLatin1(hash.toHex().toUpper()), column);
}

TableDesign flatTable(const TableDesign &owner, const ColumnDesign &attachment)
{
    TableDesign flat;
    flat.name = flatTableName(owner.name, attachment.name);
    flat.flags = 0x800A0000u;
    flat.columns = attachmentColumns();
    ColumnDesign key = column("", ColumnType::Long);
    key.name = QLatin1Char('_') + attachment.name;
    ColumnDesign id = column("", ColumnType::Long);
    id.name = owner.name + QLatin1Char('_') + attachment.name;
    id.autoNumber = true;
    flat.columns.push_back(key);
    flat.columns.push_back(id);
    return flat;
}

Row flatRow(const Attachment &a, qint64 key, qint64 id)
{
    // FileData, FileFlags, FileName, FileTimeStamp, FileType and FileURL, then key and id; the
    // flags, time stamp and URL stay empty.
    return {wrapAttachment(a), Value{}, a.name, Value{}, a.type, Value{}, key, id};
}

} // namespace

ComplexPlan planComplexColumns(const std::vector<TableDesign> &tables, QString *error)
{
    ComplexPlan plan;
    // Numbered 1, 2, … across all tables in scan order, one per attachment column.
    quint32 nextComplexId = 1;
    for (size_t t = 0; t < tables.size(); ++t) {
        const TableDesign &design = tables[t];
        // Pushed before any check so `plan.tables[t]` always matches `tables[t]`.
        plan.tables.push_back(&design);
        std::vector<size_t> attachmentColumns;
        for (size_t c = 0; c < design.columns.size(); ++c)
            if (design.columns[c].type == ColumnType::Attachment)
                attachmentColumns.push_back(c);
        if (attachmentColumns.empty())
            continue;
        // Generated rows can't have their cells rewritten into keys.
        if (design.generator) {
            *error =
                QStringLiteral("table '%1': attachment columns need literal rows").arg(design.name);
            return {};
        }
        TableDesign &copy = plan.rewritten.emplace_back(design);
        if (!copy.flags)
            copy.flags = (design.hidden ? 0x8u : 0u) | (design.accessSystem ? 0x2u : 0u) | 0x00040000u;
        // Points the slot at the copy, whose rows are edited below.
        plan.tables.back() = &copy;
        for (size_t c : attachmentColumns) {
            TableDesign &flat = plan.flatTables.emplace_back(flatTable(design, design.columns[c]));
            plan.columns.push_back({t, c, plan.flatTables.size() - 1, nextComplexId++});
            // Restarts per column: with two files in row 1, none in row 2 and one in row 3, ids 1
            // and 2 get key 1 and id 3 gets key 3.
            qint64 nextId = 1;
            for (size_t r = 0; r < copy.rows.size(); ++r) {
                if (copy.rows[r].size() <= c)
                    break; // the table writer reports the short row
                Value &cell = copy.rows[r][c];
                const auto *files = std::get_if<AttachmentList>(&cell);
                if (!files && !std::holds_alternative<std::monostate>(cell)) {
                    *error = QStringLiteral(
                                 "table '%1' row %2 column '%3': expected a list of attachments")
                                 .arg(design.name)
                                 .arg(r + 1)
                                 .arg(design.columns[c].name);
                    return {};
                }
                // Every row gets a key, also with no files: readers expect one.
                const qint64 key = qint64(r) + 1;
                if (files)
                    for (const Attachment &a : *files)
                        flat.rows.push_back(flatRow(a, key, nextId++));
                // An empty cell also becomes its key, so row r always holds r + 1.
                cell = key;
            }
        }
    }
    return plan;
}

TableDesign msysComplexColumnsTable()
{
    TableDesign t;
    t.name = QStringLiteral("MSysComplexColumns");
    t.flags = 0x80000000u;
    t.columns = {column("ColumnName", ColumnType::Text, 64), column("ComplexID", ColumnType::Long),
                 column("ComplexTypeObjectID", ColumnType::Long),
                 column("ConceptualTableID", ColumnType::Long),
                 column("FlatTableID", ColumnType::Long)};
    return t;
}

TableDesign attachmentTemplateTable()
{
    TableDesign t;
    t.name = QStringLiteral("MSysComplexType_Attachment");
    t.flags = 0x80030000u;
    t.columns = attachmentColumns();
    return t;
}

QByteArray wrapAttachment(const Attachment &attachment)
{
    const QString extension = attachment.type;
    QByteArray content;
    // Header length is the three 32-bit fields plus the UTF-16 extension with its terminating
    // null: "pdf" gives 12 + 4 * 2 = 20.
    bytes::append32(content, quint32(12 + (extension.size() + 1) * 2));
    bytes::append32(content, 1);
    bytes::append32(content, quint32(extension.size() + 1));
    content += QByteArray(reinterpret_cast<const char *>(extension.utf16()), extension.size() * 2);
    content += QByteArray(2, '\0');
    content += attachment.data;
    QByteArray out;
    // The stored length is always that of the uncompressed content.
    bytes::append32(out, attachment.compressed ? 1 : 0);
    bytes::append32(out, quint32(content.size()));
    // qCompress prefixes the zlib stream with the length; the wrapper has its own.
    out += attachment.compressed ? qCompress(content).mid(4) : content;
    return out;
}

} // namespace quarrow
