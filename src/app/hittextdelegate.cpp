/*
 * Paints result cells with their matches highlighted. paint reads start and length pairs from
 * MatchesRole and lets the style draw the background, selection and focus with the text removed.
 * It then lays out the text itself with QTextLayout, using one format range per highlight.
 * paintedText elides the text and clips each match to the characters that survive the elision, so
 * a highlight never lands on the ellipsis. Cells without matches take the ordinary
 * QStyledItemDelegate path.
 */
#include "hittextdelegate.h"

#include "resultsmodel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace quarrow {

HitTextDelegate::Painted HitTextDelegate::paintedText(const QString &shown,
                                                      const QList<int> &matches,
                                                      const QFont &font, int width)
{
    // The longest variant: a U+009C in the text must not be taken for the
    // separator of a text's length variants.
    Painted painted;
    painted.text = QFontMetrics(font).elidedText(shown, Qt::ElideRight, width,
                                                 Qt::TextLongestVariant);
    // Up to the ellipsis ("…", or "..." in a font without it) the elided
    // text is the shown text's own start.
    qsizetype kept = painted.text.size();
    // Only an elided text needs its kept prefix worked out. An unelided text keeps every
    // character.
    if (painted.text != shown) {
        if (painted.text.endsWith(QChar(0x2026)))
            kept -= 1;
        else if (painted.text.endsWith(QLatin1String("...")))
            kept -= 3;
        // Clamped so the comparison below never reads past either string.
        kept = std::max<qsizetype>(0, std::min(kept, shown.size()));
        // Counting equal leading characters makes highlights stop wherever the elided text's start
        // differs from the shown text.
        qsizetype same = 0;
        while (same < kept && painted.text[same] == shown[same])
            ++same;
        kept = same;
    }
    // matches holds start and length pairs, and an odd last value is ignored. Example: the pair
    // {5, 4} with kept 7 gives the highlight {5, 2}. With kept 3 the pair is dropped, as start is
    // not below end.
    for (int i = 0; i + 1 < matches.size(); i += 2) {
        const int start = matches[i];
        // The sum is taken in qsizetype so that a large match length cannot overflow int.
        const int end = int(std::min<qsizetype>(qsizetype(start) + matches[i + 1], kept));
        if (start < end)
            painted.highlights << start << end - start;
    }
    return painted;
}

void HitTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const QList<int> matches = index.data(ResultsModel::MatchesRole).value<QList<int>>();
    if (matches.isEmpty())
        return QStyledItemDelegate::paint(painter, option, index);

    QStyleOptionViewItem opt = option;
    // Fills in the text, font, state and palette the model and view give this cell.
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // Where the style would put the text, with the margin it leaves around it.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                           .adjusted(margin, 0, -margin, 0);

    // Background, selection and focus as usual; the text is ours.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const Painted painted = paintedText(text, matches, opt.font, rect.width());

    QTextCharFormat marked;
    // Marked characters get a fixed background and black text, whatever the palette or selection
    // state.
    marked.setBackground(QColor(0xff, 0xd8, 0x4d));
    marked.setForeground(Qt::black);
    QList<QTextLayout::FormatRange> formats;
    for (int i = 0; i + 1 < painted.highlights.size(); i += 2)
        formats.append({painted.highlights[i], painted.highlights[i + 1], marked});

    QTextLayout layout(painted.text, opt.font);
    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    // No wrapping and a single line of the rectangle's width keep the painted text on one line, as
    // the elision assumes.
    textOption.setWrapMode(QTextOption::NoWrap);
    textOption.setTextDirection(opt.direction);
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
    // The clip keeps any drawing inside the text rectangle.
    painter->setClipRect(rect);
    // The pen, used for the unmarked characters, follows the selection and enabled state.
    painter->setPen(
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // Centres the single line vertically in the rectangle.
    const qreal top = rect.top() + (rect.height() - line.height()) / 2;
    layout.draw(painter, QPointF(rect.left(), top));
    painter->restore();
}

} // namespace quarrow
