#pragma once

#include <QFontMetrics>
#include <QStyledItemDelegate>

namespace quarrow {

// Paints a cell holding a file's path cut in the middle when it does not fit,
// so that a narrow column still shows where the path starts and the file's
// name whole at its end ("/home/…/name.mdb"). Everything else is painted as
// usual; the model's text is not touched, so what reads the rows (copies,
// files, opening) gets the whole path.
class PathCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The path as it fits in `width` pixels: whole; else the longest start
    // of its folders ending in "/" that fits, "…" and "/" and the file's
    // name; else "…/" and the name; else cut in the middle, characters
    // from both ends kept.
    static QString elidedPath(const QString &path, const QFontMetrics &metrics, int width);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace quarrow
