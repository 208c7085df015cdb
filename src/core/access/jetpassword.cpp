#include "jetpassword.h"

#include "fileheader.h"
#include "secrettext.h"
#include "textcodec.h"

namespace quarrow {

namespace {

constexpr int kJet3Length = 20;
constexpr int kJet4Characters = 20;

// Overwrites the characters of `text` (which must not share its buffer).
void wipeText(QString &text)
{
    if (!text.isEmpty())
        wipeBytes(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

bool jet3Fits(const uint8_t (&plain)[kPlainHeaderSize], uint16_t codePage, QStringView given)
{
    int length = 0;
    while (length < kJet3Length && plain[kPasswordOffset + length] != 0)
        ++length;
    QString stored;
    stored.reserve(kJet3Length);
    TextCodec(true, codePage).append(plain + kPasswordOffset, size_t(length), stored);
    const bool fits = given == QStringView(stored);
    wipeText(stored);
    return fits;
}

bool jet4Fits(const uint8_t (&plain)[kPlainHeaderSize], QStringView given)
{
    uint8_t mask[4];
    jet4PasswordMask(plain, mask);
    if (given.size() > kJet4Characters)
        return false;
    bool fits = true;
    // Every one of the 20 places: the given text, then NULs.
    for (int i = 0; i < kJet4Characters; ++i) {
        const uint8_t *at = plain + kPasswordOffset + 2 * i;
        const char16_t stored = char16_t((at[0] ^ mask[(2 * i) % 4]) | ((at[1] ^ mask[(2 * i + 1) % 4]) << 8));
        const char16_t wanted = i < given.size() ? given.at(i).unicode() : u'\0';
        if (i >= given.size() && stored == u'\0')
            break; // the stored text ends here too
        fits = fits && stored == wanted;
    }
    return fits;
}

} // namespace

bool jetPasswordFits(const PageFile &file, bool jet3, uint16_t jet3CodePage, QStringView given)
{
    uint8_t plain[kPlainHeaderSize];
    readPlainHeader(file, jet3, plain);
    const bool fits = jet3 ? jet3Fits(plain, jet3CodePage, given) : jet4Fits(plain, given);
    wipeBytes(plain, sizeof plain);
    return fits;
}

} // namespace quarrow
