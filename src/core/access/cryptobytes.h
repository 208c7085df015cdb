#pragma once

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

struct evp_md_st;

namespace quarrow {

// Bytes that hold key material or password bytes: overwritten with zeros
// when destroyed or resized away. Copies are independent and wiped the same way.
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(size_t size) : mBytes(size, 0) {}
    SecretBytes(const uint8_t *data, size_t size) : mBytes(data, data + size) {}
    SecretBytes(const SecretBytes &other) = default;
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(const SecretBytes &other);
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    ~SecretBytes();

    uint8_t *data() { return mBytes.data(); }
    const uint8_t *data() const { return mBytes.data(); }
    size_t size() const { return mBytes.size(); }
    bool empty() const { return mBytes.empty(); }
    uint8_t operator[](size_t at) const { return mBytes[at]; }

    // Cuts to `size` bytes, or grows to it with `fill` bytes.
    void resize(size_t size, uint8_t fill = 0);
    void wipe();

private:
    std::vector<uint8_t> mBytes;
};

// A piece of input to a digest.
struct CryptoInput
{
    const uint8_t *data;
    size_t size;
    CryptoInput(const uint8_t *d, size_t s) : data(d), size(s) {}
    CryptoInput(const SecretBytes &bytes) : data(bytes.data()), size(bytes.size()) {}
    CryptoInput(const std::vector<uint8_t> &bytes) : data(bytes.data()), size(bytes.size()) {}
};

// A digest algorithm of OpenSSL's libcrypto, fetched once. Hashing is
// reentrant: each call uses its own context.
class Digest
{
public:
    // "SHA1", "SHA256", "SHA384" or "SHA512" (the names the Office
    // encryption descriptor uses, with or without a hyphen); an invalid
    // Digest for anything else.
    static Digest byName(QStringView name);
    static Digest sha1();

    Digest(const Digest &) = delete;
    Digest(Digest &&other) noexcept : mMd(other.mMd) { other.mMd = nullptr; }
    ~Digest();

    bool isValid() const { return mMd != nullptr; }
    size_t size() const;

    // The digest of the pieces, one after another.
    SecretBytes hash(std::initializer_list<CryptoInput> parts) const;
    // H0 = hash(salt, password); Hn = hash(n - 1 as 4 bytes LE, Hn-1) for
    // n = 1 .. iterations: the password hashing of Office encryption.
    SecretBytes iterate(const std::vector<uint8_t> &salt, const SecretBytes &password, uint32_t iterations) const;

private:
    explicit Digest(evp_md_st *md) : mMd(md) {}
    evp_md_st *mMd = nullptr;
};

// A password as Office encryption hashes it: UTF-16LE, at most 255 characters.
SecretBytes officePasswordBytes(QStringView password);

// AES decryption without padding of `length` bytes (a multiple of 16):
// CBC with `iv` (16 bytes), or ECB when `iv` is null. `key` is 16, 24 or 32
// bytes. False when libcrypto refuses.
bool aesDecrypt(const SecretBytes &key, const uint8_t *iv, const uint8_t *in, size_t length, uint8_t *out);

} // namespace quarrow
