#include "rc4.h"

#include "secrettext.h"

#include <utility>

namespace quarrow {

Rc4::Rc4(const uint8_t *key, size_t keyLength)
{
    for (int i = 0; i < 256; ++i)
        mState[i] = uint8_t(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = uint8_t(j + mState[i] + key[size_t(i) % keyLength]);
        std::swap(mState[i], mState[j]);
    }
}

Rc4::~Rc4()
{
    wipeBytes(mState, sizeof mState);
}

void Rc4::apply(uint8_t *data, size_t length)
{
    for (size_t n = 0; n < length; ++n) {
        mI = uint8_t(mI + 1);
        mJ = uint8_t(mJ + mState[mI]);
        std::swap(mState[mI], mState[mJ]);
        data[n] ^= mState[uint8_t(mState[mI] + mState[mJ])];
    }
}

} // namespace quarrow
