#pragma once

// An MS-OVBA decompressor of the tests' own, independent of the writer.

#include <QByteArray>

namespace quarrow::test {

quint16 le16(const QByteArray &b, qsizetype at);
quint32 le32(const QByteArray &b, qsizetype at);

// Decompresses the container starting at `start` (signature byte 0x01);
// returns "<bad signature>" when there is none.
QByteArray decompress(const QByteArray &in, qsizetype start = 0);

} // namespace quarrow::test
