/*
 * Decompresses the MS-OVBA container. After the 0x01 signature, each two-byte chunk header gives a
 * signature, a compressed flag and a size. In a compressed chunk, each bit of a flag byte chooses
 * either a literal byte or a two-byte copy token that repeats earlier output of the same chunk.
 * All per-chunk arithmetic counts from chunkStart, the output size when the chunk began, so copy
 * offsets and the 4096-byte cap apply to each chunk on its own. Every broken rule goes through
 * broken, which throws a VbaError naming the input byte offset.
 */
#include "ovbadecompressor.h"

#include "vbaerror.h"

#include <algorithm>

namespace quarrow {

namespace {

// Cap on the decompressed bytes of one chunk; both the literal path and the copy path check
// against it.
constexpr size_t kChunkSize = 4096;

// Never returns, so callers can treat each check as a hard stop.
[[noreturn]] void broken(size_t at, const char *what)
{
    throw VbaError(QStringLiteral("compressed VBA data is damaged at byte %1: %2")
                       .arg(at)
                       .arg(QLatin1String(what)));
}

// The copy token's split between offset and length bits widens with the
// number of bytes already decompressed in this chunk.
int offsetBits(size_t decompressedInChunk)
{
    // Smallest power of two not below the bytes done, with a floor of 4. For example, done 1 to 16
    // gives 4 bits, done 17 gives 5, done 100 gives 7, and done 4096 gives 12.
    int bits = 4;
    while ((size_t(1) << bits) < decompressedInChunk)
        ++bits;
    return bits;
}

void copyToken(uint16_t token, size_t chunkStart, QByteArray &out, size_t at)
{
    const size_t done = size_t(out.size()) - chunkStart;
    const int bits = offsetBits(done);
    // With 4 offset bits the mask is 0x0FFF. Token 0x1003 then gives length 3 + 3 = 6 and offset
    // (0x1000 >> 12) + 1 = 2: the last two bytes are repeated three times.
    const uint16_t lengthMask = uint16_t(0xFFFF >> bits);
    const size_t length = size_t(token & lengthMask) + 3;
    const size_t offset = size_t((token & ~lengthMask & 0xFFFF) >> (16 - bits)) + 1;
    // The offset counts back from the current end of the output, so it may reach no further than
    // this chunk's first byte.
    if (offset > done)
        broken(at, "a copy token reaches before the start of its chunk");
    if (done + length > kChunkSize)
        broken(at, "a copy token runs past the end of its chunk");
    // Byte by byte: source and destination may overlap.
    for (size_t i = 0; i < length; ++i)
        out.append(out.at(out.size() - qsizetype(offset)));
}

void compressedChunk(const uint8_t *data, size_t begin, size_t end, QByteArray &out)
{
    const size_t chunkStart = size_t(out.size());
    size_t at = begin;
    while (at < end) {
        // One flag byte covers up to eight tokens; the inner loop also stops at the chunk's end,
        // so the last flag byte may cover fewer.
        const uint8_t flags = data[at++];
        for (int bit = 0; bit < 8 && at < end; ++bit) {
            if (!(flags & (1u << bit))) {
                if (size_t(out.size()) - chunkStart >= kChunkSize)
                    broken(at, "a chunk holds more than 4096 bytes");
                out.append(char(data[at++]));
                continue;
            }
            if (at + 2 > end)
                broken(at, "a copy token is cut short");
            // The token is little-endian; at is passed only so errors can name the offset.
            copyToken(uint16_t(data[at] | data[at + 1] << 8), chunkStart, out, at);
            at += 2;
        }
    }
}

} // namespace

QByteArray ovbaDecompress(const uint8_t *data, size_t size)
{
    // The size is tested first so that data[0] is never read from empty input.
    if (size == 0 || data[0] != 0x01)
        broken(0, "the signature byte 0x01 is missing");
    QByteArray out;
    size_t at = 1;
    while (at < size) {
        if (at + 2 > size)
            broken(at, "a chunk header is cut short");
        // Header bits 0 to 11 hold the chunk size minus 3, bits 12 to 14 must be 0b011, and bit 15
        // marks compression. For example, 0xB00A is a compressed chunk of 13 bytes, header
        // included.
        const uint16_t header = uint16_t(data[at] | data[at + 1] << 8);
        if (((header >> 12) & 0x7) != 0x3)
            broken(at, "a chunk header has the wrong signature");
        // Clamped to the input, so a header that claims more bytes than remain simply ends at the
        // input's end.
        const size_t chunkEnd = std::min(size, at + (header & 0x0FFF) + 3);
        const bool compressed = header & 0x8000;
        at += 2;
        if (compressed) {
            compressedChunk(data, at, chunkEnd, out);
        } else {
            // A raw chunk holds 4096 literal bytes; a short last one is taken
            // as it stands.
            const size_t end = std::min(size, at + kChunkSize);
            out.append(reinterpret_cast<const char *>(data + at), qsizetype(end - at));
            at = end;
            continue;
        }
        at = chunkEnd;
    }
    return out;
}

// Same decompression over the bytes of a QByteArray.
QByteArray ovbaDecompress(const QByteArray &data)
{
    return ovbaDecompress(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
}

} // namespace quarrow
