#pragma once

#include <QIcon>

class QPainter;

namespace quarrow {

// Paints the program's icon, a magnifying glass over a database drum, into
// the square (0, 0, size, size) of the painter's device on a transparent
// ground. The drawing is made for 64 pixels and scaled to `size`.
// share/icons/hicolor/scalable/apps/io.github.quarrow.Quarrow.svg draws it too.
void paintProgramIcon(QPainter &painter, int size);

// The program's icon painted at 64 pixels. Needs a QGuiApplication.
QIcon programIcon();

} // namespace quarrow
