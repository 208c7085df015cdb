/*
 * Sets up a QTableView for the results list: whole-row selection, no editing or sorting, and fixed
 * row heights taken from the font. It also fits custom delegates to the file and text columns.
 * Space becomes a tick toggle over the selected row ranges, handed to ResultsModel::toggleTicks;
 * every other key goes to the table view.
 */
#include "resultsview.h"

#include "hittextdelegate.h"
#include "pathcelldelegate.h"
#include "resultsmodel.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace quarrow {

ResultsView::ResultsView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Rows of one fixed height: the view never measures a row, however many.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One font line plus 4 pixels: a 16-pixel font gives 20-pixel rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void ResultsView::changeEvent(QEvent *event)
{
    // Recomputed on a font change so rows keep fitting the new text.
    if (event->type() == QEvent::FontChange)
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QTableView::changeEvent(event);
}

void ResultsView::setResults(ResultsModel *model)
{
    mResults = model;
    setModel(model);
    // Both delegates are parented to the view and deleted with it.
    setItemDelegateForColumn(ResultsModel::kFileColumn, new PathCellDelegate(this));
    setItemDelegateForColumn(ResultsModel::kTextColumn, new HitTextDelegate(this));
}

void ResultsView::keyPressEvent(QKeyEvent *event)
{
    // Without a model or selection model, Space falls through to the table view's own handling.
    if (event->key() != Qt::Key_Space || !mResults || !selectionModel())
        return QTableView::keyPressEvent(event);
    std::vector<ResultsModel::RowRange> ranges;
    // Only rows count, not columns: selecting rows 3 to 5 and row 9 gives the ranges {3,5} and
    // {9,9}.
    for (const QItemSelectionRange &r : selectionModel()->selection())
        ranges.push_back({r.top(), r.bottom()});
    // With nothing selected, the current row alone is toggled.
    if (ranges.empty() && currentIndex().isValid())
        ranges.push_back({currentIndex().row(), currentIndex().row()});
    mResults->toggleTicks(ranges);
    // Accepted so that Space is not also handled by the parent widgets.
    event->accept();
}

} // namespace quarrow
