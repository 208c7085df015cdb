#pragma once

#include <cstddef>
#include <cstdint>

namespace quarrow {

// Decrypts the pages of an encrypted file, once the password has fitted.
// Holds the file's key, wiped when the codec is destroyed. Page 0 is never
// encrypted and never handed in. Used by one thread at a time (PageFile's).
class PageCodec
{
public:
    virtual ~PageCodec() = default;

    // Decrypts page `n` (n >= 1), `size` bytes, in place. False when the
    // cipher failed; the bytes are then not to be used.
    virtual bool decrypt(uint32_t n, uint8_t *bytes, size_t size) = 0;
};

// The 4 bytes an encrypted ACE file mixes into the key or IV of page `n`:
// the header's encoding key XOR the page number, little-endian.
inline void pageBlockKey(uint32_t encodingKey, uint32_t n, uint8_t out[4])
{
    const uint32_t mixed = encodingKey ^ n;
    out[0] = uint8_t(mixed);
    out[1] = uint8_t(mixed >> 8);
    out[2] = uint8_t(mixed >> 16);
    out[3] = uint8_t(mixed >> 24);
}

} // namespace quarrow
