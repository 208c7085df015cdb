#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

namespace quarrow {

// Paints a cell's text on one line, elided at the right, with the parts that
// the model's ResultsModel::MatchesRole names highlighted. The match
// positions are positions in the cell's stored text; the shown text (see
// shownCellText) keeps every position, and the elision keeps a prefix of it,
// so a highlight covers exactly the matched characters that are painted,
// whatever the text holds (control characters, binary data, lone
// surrogates). Cells without matches are painted as usual.
class HitTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // What is painted of a shown text `width` pixels wide: the text itself or
    // a prefix and an ellipsis, and the painted ranges to highlight (start,
    // length pairs in `painted`) for the given matches.
    struct Painted
    {
        QString text;
        QList<int> highlights;
    };
    static Painted paintedText(const QString &shown, const QList<int> &matches, const QFont &font,
                               int width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace quarrow
