#pragma once

// Writes one table: its definition (TDEF) pages, data pages, long-value pages
// and usage maps.

#include "databasedesign.h"
#include "pagestore.h"
#include "usagemapwriter.h"

#include <QString>

#include <memory>
#include <vector>

namespace quarrow {

class TableWriter
{
public:
    // `jetSystem` marks the four fixed Jet system tables (table type 'S').
    // `codePage` encodes Jet 3 text.
    TableWriter(PageStore &store, const TableDesign &design, AccessFormat format, bool jetSystem,
                quint16 codePage = 1252);
    ~TableWriter();

    // Checks the columns; an empty result means the table can be written.
    QString validate() const;
    // Allocates the definition pages (or uses `fixedPage` for a one-page
    // definition at a known place). Call once, before writeRows().
    void reserveDefinition(std::optional<quint32> fixedPage = std::nullopt);
    quint32 definitionPage() const { return mDefinitionPages.front(); }

    // Writes the rows of the design (and of extraRows); returns an error message
    // naming the table, row and column, or an empty string.
    QString writeRows(const std::vector<Row> &extraRows = {});
    // Writes the usage maps and the definition pages; call after writeRows().
    QString finish(UsageMapWriter &maps);

    const TableDesign &design() const { return mDesign; }
    // The ComplexID of each column (0 for ordinary columns), written into the
    // descriptors of attachment columns.
    void setComplexIds(std::vector<quint32> ids) { mComplexIds = std::move(ids); }

private:
    struct Layout;
    QString writeRow(const Row &row, qint64 index);
    QByteArray encodeRow(const Row &row, const QString &where, QString *error);
    void storeRow(const QByteArray &row, qint64 index);
    QByteArray encodeFixed(const ColumnDesign &column, const Value &value, QString *error) const;
    QByteArray encodeVariable(int column, const Value &value, QString *error);
    QByteArray longValue(int column, const QByteArray &data, QString *error);
    QByteArray definition(const std::vector<quint32> &maps) const;
    QByteArray jet3Definition(const std::vector<quint32> &maps) const;
    QByteArray rowTrailer(const QByteArray &body, const std::vector<quint16> &offsets,
                          const QByteArray &nullMask, QString *error) const;
    QByteArray encodeText(const QString &text, bool compressible, QString *error) const;
    int definitionPageCount() const;

    PageStore &mStore;
    const TableDesign &mDesign;
    AccessFormat mFormat;
    bool mJetSystem;
    bool mJet3;
    quint16 mCodePage;
    std::unique_ptr<Layout> mLayout;
    std::vector<quint32> mDefinitionPages;
    std::unique_ptr<RowPageFiller> mData;
    std::unique_ptr<RowPageFiller> mOverflowTargets;         // listed in the owned map with mData
    std::unique_ptr<RowPageFiller> mStale;                   // owned by the table, in no map
    std::vector<std::unique_ptr<RowPageFiller>> mLongValues; // per column, null if not Memo/OLE
    std::vector<quint32> mComplexIds;
    qint64 mRowCount = 0;
    qint64 mLastAutoNumber = 0;
};

} // namespace quarrow
