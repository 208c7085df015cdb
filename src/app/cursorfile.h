#pragma once

#include <QByteArray>
#include <QCursor>
#include <QPoint>
#include <QString>

namespace quarrow {

// The hotspot of the first image of a Windows .cur file; (0, 0) when the
// bytes are not a cursor file. Qt's image reader drops it.
QPoint cursorFileHotspot(const QByteArray &bytes);

// A pointer made from a .cur file (or any image Qt reads), with the file's
// hotspot. Throws RuntimeError when the file cannot be read ("…: why") or
// holds no picture ("Invalid picture").
QCursor loadCursorFile(const QString &path);

} // namespace quarrow
