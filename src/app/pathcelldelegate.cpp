/*
 * Shortens file paths to the width of the cell while the model's text stays whole. initStyleOption
 * works out the width the style gives the text, then replaces the option's text with the result of
 * elidedPath.
 */
#include "pathcelldelegate.h"

#include <QApplication>
#include <QStyle>

namespace quarrow {

QString PathCellDelegate::elidedPath(const QString &path, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const QChar ellipsis(0x2026);
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    // A lastSlash of 0 means a name directly under the root, such as "/x.mdb". That path has no
    // folders to drop, so it goes straight to plain middle eliding.
    if (lastSlash > 0) {
        const QString end = ellipsis + path.mid(lastSlash);
        QString best;
        // Tries the start of the path through each slash before the last one. For
        // "/data/a/b/x.mdb" the candidates are "/…/x.mdb", "/data/…/x.mdb" and "/data/a/…/x.mdb".
        // The loop stops at the first candidate that is too wide.
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash >= 0 && slash < lastSlash;
             slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
            const QString candidate = path.left(slash + 1) + end;
            if (metrics.horizontalAdvance(candidate) > width)
                break;
            best = candidate;
        }
        if (!best.isEmpty())
            return best;
        if (metrics.horizontalAdvance(end) <= width)
            return end;
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width, Qt::TextLongestVariant);
}

void PathCellDelegate::initStyleOption(QStyleOptionViewItem *option,
                                       const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The style also gets middle eliding, which it applies if the shortened text still does not
    // fit.
    option->textElideMode = Qt::ElideMiddle;
    if (option->text.isEmpty() || option->rect.isEmpty())
        return;
    // The width the style gives the text, less the margin it leaves.
    const QWidget *widget = option->widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // This is the style's focus-frame margin plus one pixel, and it is taken from both sides.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int width =
        style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
    option->text = elidedPath(option->text, option->fontMetrics, width);
}

} // namespace quarrow
