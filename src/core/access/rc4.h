#pragma once

#include <cstddef>
#include <cstdint>

namespace quarrow {

// RC4, used by Jet for two things: the fixed mask over part of page 0 and the
// per-page encoding of "encoded" databases; and by ACE files encrypted with
// RC4 CryptoAPI. Decoding and encoding are the same
// XOR with the key stream.
class Rc4
{
public:
    Rc4(const uint8_t *key, size_t keyLength);
    // The state is derived from the key: it is wiped.
    ~Rc4();

    // XORs `length` bytes at `data` with the next bytes of the key stream.
    void apply(uint8_t *data, size_t length);

private:
    uint8_t mState[256];
    uint8_t mI = 0;
    uint8_t mJ = 0;
};

} // namespace quarrow
