/*
 * Provides SecretBytes, a byte buffer that overwrites its content with OPENSSL_cleanse before
 * releasing or shrinking it, and Digest and AES helpers on libcrypto that hand results back in it.
 * Digest owns a fetched EVP_MD and frees it on destruction; hash and iterate each create their own
 * context per call. Failures in libcrypto come back as empty results or false, not exceptions.
 */
#include "cryptobytes.h"

#include <QString>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace quarrow {

SecretBytes::SecretBytes(SecretBytes &&other) noexcept : mBytes(std::move(other.mBytes))
{
    // clear leaves the source empty whatever the move left, so its destructor has nothing to wipe.
    other.mBytes.clear();
}

SecretBytes &SecretBytes::operator=(const SecretBytes &other)
{
    if (this != &other) {
        // The old bytes are cleansed before the vector's memory is reused or released.
        wipe();
        mBytes = other.mBytes;
    }
    return *this;
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        wipe();
        mBytes = std::move(other.mBytes);
        other.mBytes.clear();
    }
    return *this;
}

SecretBytes::~SecretBytes()
{
    wipe();
}

void SecretBytes::resize(size_t size, uint8_t fill)
{
    if (size < mBytes.size()) {
        // vector::resize does not clear the bytes it drops, so the tail is cleansed first.
        OPENSSL_cleanse(mBytes.data() + size, mBytes.size() - size);
        mBytes.resize(size);
        return;
    }
    // Growing may move the bytes: copy them into a new buffer and wipe the old one.
    std::vector<uint8_t> grown(size, fill);
    std::copy(mBytes.begin(), mBytes.end(), grown.begin());
    // The old buffer is cleansed once its bytes are copied out.
    wipe();
    mBytes = std::move(grown);
}

void SecretBytes::wipe()
{
    if (!mBytes.empty())
        OPENSSL_cleanse(mBytes.data(), mBytes.size());
    mBytes.clear();
}

namespace {

struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

Digest Digest::byName(QStringView name)
{
    // Case and hyphens are ignored: "sha-256" becomes "SHA256".
    const QString upper = name.toString().toUpper().remove(QLatin1Char('-'));
    for (const char *known : {"SHA1", "SHA256", "SHA384", "SHA512"})
        if (upper == QLatin1String(known))
            return Digest(EVP_MD_fetch(nullptr, known, nullptr));
    return Digest(nullptr);
}

Digest Digest::sha1()
{
    return Digest(EVP_MD_fetch(nullptr, "SHA1", nullptr));
}

Digest::~Digest()
{
    EVP_MD_free(mMd);
}

size_t Digest::size() const
{
    // An invalid Digest has size 0, so hash returns an empty result.
    return mMd ? size_t(EVP_MD_get_size(mMd)) : 0;
}

SecretBytes Digest::hash(std::initializer_list<CryptoInput> parts) const
{
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    SecretBytes out(size());
    unsigned int length = 0;
    // A null mMd makes the init fail, and the output is wiped.
    bool ok = context && EVP_DigestInit_ex2(context.get(), mMd, nullptr) == 1;
    for (const CryptoInput &part : parts)
        ok = ok && EVP_DigestUpdate(context.get(), part.data, part.size) == 1;
    ok = ok && EVP_DigestFinal_ex(context.get(), out.data(), &length) == 1;
    if (!ok)
        out.wipe();
    return out;
}

SecretBytes Digest::iterate(const std::vector<uint8_t> &salt, const SecretBytes &password, uint32_t iterations) const
{
    SecretBytes current = hash({salt, password});
    if (current.empty())
        return current;
    // One context for the whole loop: the loop runs up to millions of times.
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context)
        return {};
    unsigned int length = 0;
    for (uint32_t i = 0; i < iterations; ++i) {
        // i as 4 bytes little-endian: i = 1 gives 01 00 00 00.
        const uint8_t counter[4] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), uint8_t(i >> 24)};
        // The digest is written back into current, which already has the digest's size.
        if (EVP_DigestInit_ex2(context.get(), mMd, nullptr) != 1
            || EVP_DigestUpdate(context.get(), counter, 4) != 1
            || EVP_DigestUpdate(context.get(), current.data(), current.size()) != 1
            || EVP_DigestFinal_ex(context.get(), current.data(), &length) != 1)
            return {};
    }
    return current;
}

SecretBytes officePasswordBytes(QStringView password)
{
    // Longer passwords are cut at 255 UTF-16 units: 300 characters give 510 bytes.
    const qsizetype length = std::min<qsizetype>(password.size(), 255);
    SecretBytes bytes(size_t(length) * 2);
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = password.at(i).unicode();
        bytes.data()[2 * i] = uint8_t(c);
        bytes.data()[2 * i + 1] = uint8_t(c >> 8);
    }
    return bytes;
}

bool aesDecrypt(const SecretBytes &key, const uint8_t *iv, const uint8_t *in, size_t length, uint8_t *out)
{
    const EVP_CIPHER *cipher = nullptr;
    switch (key.size()) {
    // The key length picks the AES size; a null iv picks ECB.
    case 16: cipher = iv ? EVP_aes_128_cbc() : EVP_aes_128_ecb(); break;
    case 24: cipher = iv ? EVP_aes_192_cbc() : EVP_aes_192_ecb(); break;
    case 32: cipher = iv ? EVP_aes_256_cbc() : EVP_aes_256_ecb(); break;
    default: return false;
    }
    // EVP_DecryptUpdate takes an int length.
    if (length % 16 != 0 || length > size_t(INT32_MAX))
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    int written = 0;
    int last = 0;
    // With padding off, Final adds no bytes, so written plus last must equal the input length.
    return context && EVP_DecryptInit_ex(context.get(), cipher, nullptr, key.data(), iv) == 1
        && EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1
        && EVP_DecryptUpdate(context.get(), out, &written, in, int(length)) == 1
        && EVP_DecryptFinal_ex(context.get(), out + written, &last) == 1 && size_t(written + last) == length;
}

} // namespace quarrow
