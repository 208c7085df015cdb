#pragma once

#include <cstdint>
#include <cstring>

namespace quarrow {

// Little-endian reads from bytes the caller has already bounds-checked.
inline uint16_t readU16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t readU24(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
inline uint32_t readU32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t readU64(const uint8_t *p) { return uint64_t(readU32(p)) | (uint64_t(readU32(p + 4)) << 32); }
inline double readDouble(const uint8_t *p)
{
    const uint64_t bits = readU64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline float readFloat(const uint8_t *p)
{
    const uint32_t bits = readU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A bounds-checked view of bytes: every read says whether it fitted.
struct ByteSpan
{
    const uint8_t *data = nullptr;
    size_t size = 0;

    bool has(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
};

// A row pointer: page number (upper 24 bits) and row number (low byte),
// stored on disk as one row byte followed by three page bytes.
struct PageRow
{
    uint32_t page = 0;
    uint8_t row = 0;

    static PageRow from(uint32_t stored) { return PageRow{stored >> 8, uint8_t(stored & 0xFF)}; }
};

} // namespace quarrow
