#pragma once

#include "search/hitrow.h"
#include "search/termmatcher.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace quarrow {

// The results list: hit rows in the order found, four text columns (File,
// Text, Table, Field) and a user-settable tick mark in the first column.
// Built for millions of rows: rows are appended in batches and data() only
// indexes a vector. Texts are shown on one line; the tooltip of every cell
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
    static constexpr int kTextColumn = 1;

    // A run of rows, first to last, both included.
    struct RowRange
    {
        int first;
        int last;
    };

    using QAbstractTableModel::QAbstractTableModel;
    // Waits for the rows of the last clear() to be freed.
    ~ResultsModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role) override;

    // A deque: appending never moves the rows already held, so a list of
    // millions grows without stalling the window.
    using Rows = std::deque<HitRow>;
    const Rows &rows() const { return mRows; }
    void append(std::vector<HitRow> rows);
    // Empties the list at once; the rows are freed on a thread of their own,
    // as freeing millions of them would hold the window for a second.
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

    Rows mRows;
    std::thread mFreeing;
    QStringList mHeaders;
    // Each matcher applies from its first row on.
    std::vector<std::pair<int, std::shared_ptr<const TermMatcher>>> mMatchers;
};

} // namespace quarrow
