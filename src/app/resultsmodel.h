#pragma once

#include "hitstore.h"
#include "search/hitrow.h"
#include "search/termmatcher.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <vector>

namespace quarrow {

// The results list: hit rows in the order found, four text columns (File,
// Text, Table, Field) and a user-settable tick mark in the first column.
// Built for millions of rows: rows are appended in batches into a compact
// HitStore (about 16 bytes a row beside its text) and data() only indexes
// it. Texts are shown on one line (shownCellText); the tooltip of every cell
// gives the row's file, table, field and text in full. Nothing sorts the
// rows. UI thread only.
class ResultsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        // In the Text column: where the terms of the row's search occur in
        // its first kHighlightSpan characters (a match running past it cut
        // there), as a QList<int> of start and length pairs, in order and not
        // overlapping.
        MatchesRole = Qt::UserRole + 1,
    };
    static constexpr int kHighlightSpan = 1000;
    static constexpr int kFileColumn = 0;
    static constexpr int kTextColumn = 1;

    // A run of rows, first to last, both included.
    struct RowRange
    {
        int first;
        int last;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role) override;

    // Appending never moves the rows already held, so a list of millions
    // grows without stalling the window.
    const HitStore &rows() const { return mRows; }
    void append(const std::vector<HitRow> &rows);
    // Empties the list at once and hands the memory of its rows back to the
    // system (what an output's snapshot still shares goes when it ends).
    void clear();

    // The terms found in the rows appended from now on (until the next call
    // or clear()); null for none. Shared, never changed.
    void setMatcher(std::shared_ptr<const TermMatcher> matcher);

    // Ticks every row of the ranges when any of them is unticked, and clears
    // them all otherwise.
    void toggleTicks(const std::vector<RowRange> &ranges);

private:
    const TermMatcher *matcherOf(int row) const;
    QList<int> matches(int row) const;

    HitStore mRows;
    QStringList mHeaders;
    // Each matcher applies from its first row on.
    std::vector<std::pair<int, std::shared_ptr<const TermMatcher>>> mMatchers;
};

} // namespace quarrow
