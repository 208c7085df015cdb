/*
 * Turns a Windows cursor file into a Qt pointer. loadCursorFile reads the bytes once and lets Qt
 * decode the picture, while cursorFileHotspot reads the hotspot from the raw header, because the
 * decoded image loses it.
 */
#include "cursorfile.h"

#include "failure.h"

#include <QFile>
#include <QPixmap>

namespace quarrow {

QPoint cursorFileHotspot(const QByteArray &bytes)
{
    // ICONDIR (reserved 0, type 2 = cursor, count), then the first
    // ICONDIRENTRY, whose planes and bit count fields hold the hotspot.
    if (bytes.size() < 22)
        return {};
    // Little-endian 16-bit read: the bytes 0x05 0x00 at offset 10 give an x of 5.
    auto u16 = [&](int at) {
        return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                                (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    if (u16(0) != 0 || u16(2) != 2)
        return {};
    return QPoint(u16(10), u16(12));
}

QCursor loadCursorFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    QPixmap image;
    // Tried as a cursor, then as an icon, then with Qt guessing the format; the error code 481 is
    // raised only when all three fail.
    if (!image.loadFromData(bytes, "CUR") && !image.loadFromData(bytes, "ICO") &&
        !image.loadFromData(bytes))
        throw RuntimeError(QStringLiteral("Invalid picture"), 481);
    const QPoint hotspot = cursorFileHotspot(bytes);
    return QCursor(image, hotspot.x(), hotspot.y());
}

} // namespace quarrow
