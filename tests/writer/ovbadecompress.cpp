/*
 * Decompresses MS-OVBA containers chunk by chunk without ever throwing. A missing signature yields
 * a marker string, and damaged input stops early with the bytes decoded so far, which the tests
 * then compare.
 */
#include "ovbadecompress.h"

#include <algorithm>

namespace quarrow::test {

quint16 le16(const QByteArray &b, qsizetype at)
{
    // Reads b[at] and b[at + 1], so callers keep at + 1 inside b.
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}
quint32 le32(const QByteArray &b, qsizetype at)
{
    return le16(b, at) | (quint32(le16(b, at + 2)) << 16);
}

QByteArray decompress(const QByteArray &in, qsizetype start)
{
    QByteArray out;
    if (in.size() <= start || in[start] != 1)
        return "<bad signature>";
    qsizetype pos = start + 1;
    while (pos + 2 <= in.size()) {
        const quint16 header = le16(in, pos);
        // The low 12 bits plus 3 give the chunk's size, including its 2-byte header, clamped to
        // the end of the input.
        const qsizetype end = std::min<qsizetype>(in.size(), pos + (header & 0x0FFF) + 3);
        pos += 2;
        const qsizetype chunkStart = out.size();
        // A clear bit 15 marks a raw chunk of 4096 literal bytes.
        if (!(header & 0x8000)) {
            out += in.mid(pos, 4096);
            pos += 4096;
            continue;
        }
        while (pos < end) {
            const quint8 flags = quint8(in[pos++]);
            for (int bit = 0; bit < 8 && pos < end; ++bit) {
                if (!(flags & (1 << bit))) {
                    out += in[pos++];
                    continue;
                }
                if (pos + 2 > end)
                    return out;
                const quint16 token = le16(in, pos);
                pos += 2;
                int bitCount = 4;
                // The offset width grows with the bytes this chunk has produced and never drops
                // below 4: 16 bytes keep 4 bits, 17 need 5.
                while ((qsizetype(1) << bitCount) < out.size() - chunkStart)
                    ++bitCount;
                const quint16 lengthMask = quint16(0xFFFF >> bitCount);
                const int length = (token & lengthMask) + 3;
                // With 4 offset bits, token 0x2003 copies 6 bytes starting 3 back.
                const int offset = (token >> (16 - bitCount)) + 1;
                if (offset > out.size() - chunkStart)
                    return out; // damaged input: a copy cannot reach before its chunk
                // Copying one byte at a time lets a copy longer than its offset repeat bytes it
                // has just written.
                for (int i = 0; i < length; ++i)
                    out += out[out.size() - offset];
            }
        }
    }
    return out;
}

} // namespace quarrow::test
