/*
 * Draws the program icon with a painter and wraps a 64-pixel rendering of it as a QIcon.
 */
#include "programicon.h"

#include <QPainter>
#include <QPixmap>

namespace quarrow {

void paintProgramIcon(QPainter &p, int size)
{
    // save() and restore() leave the caller's painter state as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 64-unit drawing onto size pixels; at size 32, every coordinate is halved.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x79), 3));
    p.setBrush(QColor(0xa4, 0x37, 0x3a));
    p.drawRoundedRect(6, 8, 34, 44, 6, 6);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(38, 32), 14, 14);
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x79), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(48, 42), QPointF(58, 54));
    p.restore();
}

QIcon programIcon()
{
    QPixmap pixmap(64, 64);
    // The transparent fill leaves everything outside the shapes clear.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintProgramIcon(p, 64);
    return QIcon(pixmap);
}

} // namespace quarrow
