#pragma once

#include <QStyledItemDelegate>

namespace quarrow {

// Paints a cell holding a file's path elided in the middle, so that a narrow
// column still shows where the path starts and the file's name at its end
// ("/home/…/name.mdb"). Everything else is painted as usual; the model's
// text is not touched, so what reads the rows (copies, files, opening) gets
// the whole path.
class PathCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace quarrow
