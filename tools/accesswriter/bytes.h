#pragma once

// Little-endian stores into byte buffers, used by every part of the writer.

#include <QByteArray>

#include <cstring>

namespace quarrow::bytes {

inline void put8(char *at, quint8 v)
{
    *at = char(v);
}
inline void put16(char *at, quint16 v)
{
    at[0] = char(v & 0xFF);
    at[1] = char(v >> 8);
}
inline void put32(char *at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xFF);
}
inline void put64(char *at, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        at[i] = char((v >> (8 * i)) & 0xFF);
}
inline void putDouble(char *at, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    put64(at, bits);
}
inline void putFloat(char *at, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, 4);
    put32(at, bits);
}

inline void append16(QByteArray &out, quint16 v)
{
    char b[2];
    put16(b, v);
    out.append(b, 2);
}
inline void append32(QByteArray &out, quint32 v)
{
    char b[4];
    put32(b, v);
    out.append(b, 4);
}

inline quint16 get16(const char *at)
{
    return quint16(quint8(at[0]) | (quint8(at[1]) << 8));
}
inline quint32 get32(const char *at)
{
    return quint32(quint8(at[0])) | (quint32(quint8(at[1])) << 8) | (quint32(quint8(at[2])) << 16) |
           (quint32(quint8(at[3])) << 24);
}

// A page/row pointer as Jet stores it: row number in the low byte, page above.
inline quint32 pgRow(quint32 page, quint32 row)
{
    return (page << 8) | (row & 0xFF);
}

} // namespace quarrow::bytes
