#include "hittextdelegate.h"

#include "resultsmodel.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace quarrow {

void HitTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const QList<int> matches = index.data(ResultsModel::MatchesRole).value<QList<int>>();
    if (matches.isEmpty())
        return QStyledItemDelegate::paint(painter, option, index);

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // Background, selection and focus as usual; the text is ours.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // The same margin the style leaves around an item's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                           .adjusted(margin, 0, -margin, 0);
    const QString shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, rect.width());
    // Up to the ellipsis, the elided text is the text's own start.
    const int kept = shown == text ? int(text.size()) : int(shown.size()) - 1;

    QTextCharFormat marked;
    marked.setBackground(QColor(0xff, 0xd8, 0x4d));
    marked.setForeground(Qt::black);
    QList<QTextLayout::FormatRange> formats;
    for (int i = 0; i + 1 < matches.size(); i += 2) {
        const int start = matches[i];
        const int end = std::min(start + matches[i + 1], kept);
        if (start < end)
            formats.append({start, end - start, marked});
    }

    QTextLayout layout(shown, opt.font);
    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(rect.width());
    layout.endLayout();

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->save();
    painter->setClipRect(rect);
    painter->setPen(
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const qreal top = rect.top() + (rect.height() - line.height()) / 2;
    layout.draw(painter, QPointF(rect.left(), top));
    painter->restore();
}

} // namespace quarrow
