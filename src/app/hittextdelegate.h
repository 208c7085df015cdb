#pragma once

#include <QStyledItemDelegate>

namespace quarrow {

// Paints a cell's text on one line, elided at the right, with the parts that
// the model's ResultsModel::MatchesRole names highlighted. Cells without
// matches are painted as usual.
class HitTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace quarrow
