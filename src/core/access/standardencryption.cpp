#include "standardencryption.h"

#include "cryptobytes.h"
#include "pagecodec.h"
#include "rc4.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace quarrow {

namespace {

constexpr uint32_t kCryptoApi = 0x04;
constexpr uint32_t kExternal = 0x10;
constexpr uint32_t kAes = 0x20;
constexpr uint32_t kAlgRc4 = 0x6801;
constexpr uint32_t kAlgAes128 = 0x660E;
constexpr uint32_t kAlgAes192 = 0x660F;
constexpr uint32_t kAlgAes256 = 0x6610;
constexpr uint32_t kHashSha1 = 0x8004;
constexpr uint32_t kEcmaIterations = 50000;
constexpr size_t kSaltSize = 16;
constexpr size_t kVerifierSize = 16;

enum class Cipher { Rc4, Aes };

struct StandardParams
{
    Cipher cipher = Cipher::Rc4;
    size_t keyBytes = 0;
    uint32_t iterations = 0;
    std::vector<uint8_t> salt;
    std::vector<uint8_t> verifier;
    std::vector<uint8_t> verifierHash;
    size_t verifierHashSize = 0;
    uint32_t encodingKey = 0;
};

EncryptionInfoError damaged(const QString &what)
{
    return EncryptionInfoError{false, what};
}

EncryptionInfoError unsupported(const QString &what)
{
    return EncryptionInfoError{true, QStringLiteral("standard encryption, %1").arg(what)};
}

// The CryptoAPI provider's name, from the end of the header: UTF-16LE up to a NUL.
QString providerName(ByteSpan header)
{
    QString name;
    for (size_t at = 32; header.has(at, 2); at += 2) {
        const char16_t c = char16_t(readU16(header.data + at));
        if (c == 0)
            break;
        name.append(QChar(c));
    }
    return name;
}

size_t keyBits(uint32_t stored, Cipher cipher, uint32_t algorithm, ByteSpan header)
{
    if (cipher == Cipher::Rc4) {
        size_t bits = stored;
        if (bits == 0) {
            // The base provider's RC4 keys are 40 bits, the stronger ones' 128.
            const QString name = providerName(header).trimmed().toLower();
            bits = name.isEmpty() || name.contains(QStringLiteral(" base ")) ? 40 : 128;
        }
        if (bits < 40 || bits > 160 || bits % 8 != 0)
            throw damaged(QStringLiteral("an RC4 key of %1 bits").arg(bits));
        return bits;
    }
    const size_t bits = algorithm == kAlgAes256 ? 256 : algorithm == kAlgAes192 ? 192 : 128;
    if (stored != 0 && stored != bits)
        throw damaged(QStringLiteral("an AES-%1 key of %2 bits").arg(bits).arg(stored));
    return bits;
}

StandardParams parse(ByteSpan info, uint32_t encodingKey)
{
    StandardParams params;
    params.encodingKey = encodingKey;
    if (!info.has(4, 8))
        throw damaged(QStringLiteral("it ends inside its flags"));
    const uint32_t flags = readU32(info.data + 4);
    const uint32_t headerSize = readU32(info.data + 8);
    if (headerSize < 32 || !info.has(12, headerSize))
        throw damaged(QStringLiteral("its header size (%1 bytes) does not fit").arg(headerSize));
    const ByteSpan header{info.data + 12, headerSize};
    if ((flags & kCryptoApi) == 0 || (flags & kExternal) != 0)
        throw unsupported(QStringLiteral("flags 0x%1").arg(flags, 0, 16));
    uint32_t algorithm = readU32(header.data + 8);
    if (algorithm == 0)
        algorithm = (flags & kAes) ? kAlgAes128 : kAlgRc4;
    if (algorithm != kAlgRc4 && algorithm != kAlgAes128 && algorithm != kAlgAes192 && algorithm != kAlgAes256)
        throw unsupported(QStringLiteral("cipher id 0x%1").arg(algorithm, 0, 16));
    const uint32_t hash = readU32(header.data + 12);
    if (hash != 0 && hash != kHashSha1)
        throw unsupported(QStringLiteral("hash id 0x%1").arg(hash, 0, 16));
    params.cipher = algorithm == kAlgRc4 ? Cipher::Rc4 : Cipher::Aes;
    if (params.cipher == Cipher::Rc4 && (flags & kAes))
        throw unsupported(QStringLiteral("RC4 with the AES flag"));
    params.keyBytes = keyBits(readU32(header.data + 16), params.cipher, algorithm, header) / 8;
    if (params.cipher == Cipher::Aes)
        params.iterations = (flags & kAes) ? kEcmaIterations : 0;

    // The verifier: salt size, salt, encrypted verifier, hash size, encrypted hash.
    const size_t at = 12 + size_t(headerSize);
    const size_t hashLength = params.cipher == Cipher::Rc4 ? 20 : 32;
    if (!info.has(at, 4 + kSaltSize + kVerifierSize + 4 + hashLength))
        throw damaged(QStringLiteral("its password verifier is cut short"));
    if (readU32(info.data + at) != kSaltSize)
        throw damaged(QStringLiteral("its salt is not %1 bytes long").arg(kSaltSize));
    const uint8_t *p = info.data + at + 4;
    params.salt.assign(p, p + kSaltSize);
    params.verifier.assign(p + kSaltSize, p + kSaltSize + kVerifierSize);
    params.verifierHashSize = readU32(p + kSaltSize + kVerifierSize);
    if (params.verifierHashSize == 0 || params.verifierHashSize > 20)
        throw damaged(QStringLiteral("its verifier hash size is %1 bytes").arg(params.verifierHashSize));
    p += kSaltSize + kVerifierSize + 4;
    params.verifierHash.assign(p, p + hashLength);
    return params;
}

// The key of one block: RC4 takes the hash of the password hash and the
// block; AES puts that hash through CryptoAPI's key derivation (SHA-1 of it
// XOR 0x36..., then of it XOR 0x5C..., joined).
SecretBytes blockKey(const StandardParams &params, const Digest &sha1, const SecretBytes &passwordHash,
                     const uint8_t (&block)[4])
{
    SecretBytes key = sha1.hash({passwordHash, CryptoInput(block, 4)});
    if (key.empty())
        return key;
    if (params.cipher == Cipher::Rc4) {
        key.resize(params.keyBytes);
        if (params.keyBytes == 5)
            key.resize(16, 0); // 40-bit keys are used as 128-bit keys padded with zeros
        return key;
    }
    SecretBytes inner(64), outer(64);
    std::fill(inner.data(), inner.data() + 64, uint8_t(0x36));
    std::fill(outer.data(), outer.data() + 64, uint8_t(0x5C));
    for (size_t i = 0; i < key.size(); ++i) {
        inner.data()[i] ^= key[i];
        outer.data()[i] ^= key[i];
    }
    const SecretBytes x1 = sha1.hash({inner});
    const SecretBytes x2 = sha1.hash({outer});
    key = SecretBytes(x1.size() + x2.size());
    std::copy(x1.data(), x1.data() + x1.size(), key.data());
    std::copy(x2.data(), x2.data() + x2.size(), key.data() + x1.size());
    key.resize(params.keyBytes);
    return key;
}

// Decrypts `parts` in turn with `key`: RC4 as one key stream, AES block by block.
bool decryptParts(Cipher cipher, const SecretBytes &key, std::initializer_list<std::pair<uint8_t *, size_t>> parts)
{
    if (cipher == Cipher::Rc4) {
        Rc4 stream(key.data(), key.size());
        for (const auto &[bytes, size] : parts)
            stream.apply(bytes, size);
        return true;
    }
    for (const auto &[bytes, size] : parts)
        if (!aesDecrypt(key, nullptr, bytes, size, bytes))
            return false;
    return true;
}

class StandardCodec : public PageCodec
{
public:
    StandardCodec(const StandardParams &params, SecretBytes passwordHash)
        : mParams(params), mSha1(Digest::sha1()), mPasswordHash(std::move(passwordHash))
    {
    }

    bool decrypt(uint32_t n, uint8_t *bytes, size_t size) override
    {
        uint8_t block[4];
        pageBlockKey(mParams.encodingKey, n, block);
        const SecretBytes key = blockKey(mParams, mSha1, mPasswordHash, block);
        return !key.empty() && decryptParts(mParams.cipher, key, {{bytes, size}});
    }

private:
    StandardParams mParams;
    Digest mSha1;
    SecretBytes mPasswordHash;
};

class StandardEncryption : public OfficeEncryption
{
public:
    explicit StandardEncryption(StandardParams params) : mParams(std::move(params)) {}

    std::unique_ptr<PageCodec> unlock(QStringView password) const override
    {
        const Digest sha1 = Digest::sha1();
        SecretBytes passwordHash = sha1.iterate(mParams.salt, officePasswordBytes(password), mParams.iterations);
        if (passwordHash.empty() || !verify(sha1, passwordHash))
            return nullptr;
        return std::make_unique<StandardCodec>(mParams, std::move(passwordHash));
    }

private:
    // The verifier, decrypted with block 0's key, must hash (SHA-1) to the
    // decrypted verifier hash. RC4 decrypts both with one key stream.
    bool verify(const Digest &sha1, const SecretBytes &passwordHash) const
    {
        const uint8_t block0[4] = {0, 0, 0, 0};
        const SecretBytes key = blockKey(mParams, sha1, passwordHash, block0);
        if (key.empty())
            return false;
        SecretBytes verifier(mParams.verifier.data(), mParams.verifier.size());
        SecretBytes verifierHash(mParams.verifierHash.data(), mParams.verifierHash.size());
        if (!decryptParts(mParams.cipher, key, {{verifier.data(), verifier.size()}, {verifierHash.data(), verifierHash.size()}}))
            return false;
        const SecretBytes expected = sha1.hash({verifier});
        return expected.size() >= mParams.verifierHashSize
            && CRYPTO_memcmp(expected.data(), verifierHash.data(), mParams.verifierHashSize) == 0;
    }

    StandardParams mParams;
};

} // namespace

std::unique_ptr<OfficeEncryption> readStandardEncryption(ByteSpan info, uint32_t encodingKey)
{
    return std::make_unique<StandardEncryption>(parse(info, encodingKey));
}

} // namespace quarrow
