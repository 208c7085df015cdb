#include "secrettext.h"

#include <cstring>

namespace quarrow {

void wipeBytes(void *data, size_t length)
{
    if (data && length)
        ::explicit_bzero(data, length);
}

SecretText::SecretText(QStringView text) : mText(text.utf16(), size_t(text.size())) {}

SecretText::SecretText(const SecretText &other) : mText(other.mText) {}

SecretText::SecretText(SecretText &&other) noexcept
{
    // Copy, then wipe the source: a moved std::u16string may keep its short
    // buffer in place, so moving alone could leave the characters behind.
    mText = other.mText;
    other.wipe();
}

SecretText &SecretText::operator=(const SecretText &other)
{
    if (this != &other) {
        wipe();
        mText = other.mText;
    }
    return *this;
}

SecretText &SecretText::operator=(SecretText &&other) noexcept
{
    if (this != &other) {
        wipe();
        mText = other.mText;
        other.wipe();
    }
    return *this;
}

SecretText::~SecretText()
{
    wipe();
}

void SecretText::wipe()
{
    // The whole capacity: a shorter text assigned earlier may have left
    // characters beyond the current size.
    mText.resize(mText.capacity());
    wipeBytes(mText.data(), mText.size() * sizeof(char16_t));
    mText.clear();
}

} // namespace quarrow
