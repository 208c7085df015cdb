/*
 * Parses the agile EncryptionInfo descriptor into key parameters and turns a password into a page
 * decoder. parse() checks the reserved value, then reads the first keyData element and the first
 * password encryptedKey element, testing each against what the reader supports.
 * AgileEncryption::unlock() hashes the password through the spin count, decrypts the verifier
 * input and hash, and compares the first against the second before decrypting the data key. A
 * wrong password gives null, so callers can try another one. The AgileCodec it returns decrypts
 * each page with AES-CBC, using an IV derived from the page number.
 */
#include "agileencryption.h"

#include "cryptobytes.h"
#include "pagecodec.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <openssl/crypto.h>

#include <vector>

namespace quarrow {

namespace {

constexpr uint32_t kReserved = 0x40;
// unlock runs this many hash rounds for every password it tries, so a larger count in the file is
// refused as damaged.
constexpr uint32_t kMaxSpinCount = 10000000;
constexpr size_t kAesBlock = 16;
const uint8_t kVerifierInputBlock[8] = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
const uint8_t kVerifierHashBlock[8] = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
const uint8_t kKeyValueBlock[8] = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};

// What the descriptor says of one side: the key data (the pages) or the
// password's key encryptor.
struct KeySide
{
    QString hashName;
    // keyBits / 8: 16, 24 or 32.
    size_t keyBytes = 0;
    // At most 64 bytes, and equal to the stated saltSize.
    std::vector<uint8_t> salt;
};

struct AgileParams
{
    KeySide data;
    KeySide password;
    uint32_t spinCount = 0;
    std::vector<uint8_t> verifierInput;
    std::vector<uint8_t> verifierHash;
    std::vector<uint8_t> keyValue;
    // From the header; mixed with each page number to derive that page's IV.
    uint32_t encodingKey = 0;
};

EncryptionInfoError damaged(const QString &what)
{
    // False marks a broken descriptor; the true used elsewhere marks a well-formed scheme the
    // reader does not handle.
    return EncryptionInfoError{false, what};
}

uint32_t number(const QXmlStreamAttributes &attributes, const char *name)
{
    bool ok = false;
    // toUInt fails on an absent attribute as well as on non-digits, so both throw.
    const uint32_t value = attributes.value(QLatin1String(name)).toUInt(&ok);
    if (!ok)
        throw damaged(QStringLiteral("its %1 is missing or not a number").arg(QLatin1String(name)));
    return value;
}

std::vector<uint8_t> base64(const QXmlStreamAttributes &attributes, const char *name)
{
    const QByteArray decoded = QByteArray::fromBase64(attributes.value(QLatin1String(name)).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    // With AbortOnBase64DecodingErrors bad input decodes to an empty array, so an absent value, an
    // empty one and invalid Base64 are all refused.
    if (decoded.isEmpty())
        throw damaged(QStringLiteral("its %1 is missing or not Base64").arg(QLatin1String(name)));
    return std::vector<uint8_t>(decoded.begin(), decoded.end());
}

// The cipher, hash and sizes of one side, checked against what the reader
// can do.
KeySide readSide(const QXmlStreamAttributes &attributes)
{
    const QString cipher = attributes.value(QLatin1String("cipherAlgorithm")).toString();
    const QString chaining = attributes.value(QLatin1String("cipherChaining")).toString();
    KeySide side;
    side.hashName = attributes.value(QLatin1String("hashAlgorithm")).toString();
    // Another cipher, chaining or hash is reported as unsupported rather than damaged, since the
    // descriptor itself may be sound.
    if (cipher != QLatin1String("AES") || chaining != QLatin1String("ChainingModeCBC") || !Digest::byName(side.hashName).isValid())
        throw EncryptionInfoError{true, QStringLiteral("agile encryption with %1 %2 and %3").arg(cipher, chaining, side.hashName)};
    const uint32_t keyBits = number(attributes, "keyBits");
    if (keyBits != 128 && keyBits != 192 && keyBits != 256)
        throw damaged(QStringLiteral("an AES key of %1 bits").arg(keyBits));
    if (number(attributes, "blockSize") != kAesBlock)
        throw damaged(QStringLiteral("an AES block size other than 16"));
    // Ties the stated hash size to what the digest really produces, so later length checks can
    // rely on Digest::size().
    if (number(attributes, "hashSize") != Digest::byName(side.hashName).size())
        throw damaged(QStringLiteral("a hash size that is not %1's").arg(side.hashName));
    side.keyBytes = keyBits / 8;
    side.salt = base64(attributes, "saltValue");
    // Example: saltSize 16 with 16 decoded bytes passes; 65 bytes fail even when saltSize also
    // says 65.
    if (side.salt.size() != number(attributes, "saltSize") || side.salt.size() > 64)
        throw damaged(QStringLiteral("a salt of %1 bytes").arg(side.salt.size()));
    return side;
}

void readPasswordEncryptor(const QXmlStreamAttributes &attributes, AgileParams &params)
{
    params.password = readSide(attributes);
    params.spinCount = number(attributes, "spinCount");
    if (params.spinCount > kMaxSpinCount)
        throw damaged(QStringLiteral("a spin count of %1").arg(params.spinCount));
    params.verifierInput = base64(attributes, "encryptedVerifierHashInput");
    params.verifierHash = base64(attributes, "encryptedVerifierHashValue");
    params.keyValue = base64(attributes, "encryptedKeyValue");
    const size_t hashSize = Digest::byName(params.password.hashName).size();
    // Each value must be whole AES blocks for aesDecrypt, and the 256-byte cap bounds what is
    // decrypted.
    for (const std::vector<uint8_t> *value : {&params.verifierInput, &params.verifierHash, &params.keyValue})
        if (value->size() % kAesBlock != 0 || value->size() > 256)
            throw damaged(QStringLiteral("an encrypted value of %1 bytes").arg(value->size()));
    // unlock compares hashSize bytes of the decrypted verifier hash, so it must hold at least that
    // many.
    if (params.verifierHash.size() < hashSize)
        throw damaged(QStringLiteral("an encrypted verifier hash shorter than its hash"));
}

AgileParams parse(ByteSpan info, uint32_t encodingKey)
{
    // The version fills bytes 0 to 3; has(4, 4) also ensures at least 8 bytes, so info.size - 8
    // below cannot wrap.
    if (!info.has(4, 4) || readU32(info.data + 4) != kReserved)
        throw damaged(QStringLiteral("its reserved value is not 0x40"));
    AgileParams params;
    params.encodingKey = encodingKey;
    bool haveData = false, havePassword = false;
    QXmlStreamReader xml(QByteArray(reinterpret_cast<const char *>(info.data + 8), qsizetype(info.size - 8)));
    const QLatin1String passwordNamespace("http://schemas.microsoft.com/office/2006/keyEncryptor/password");
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Only the first keyData and the first password encryptedKey count; later ones, and key
        // encryptors of other namespaces, are skipped.
        if (xml.name() == QLatin1String("keyData") && !haveData) {
            params.data = readSide(xml.attributes());
            haveData = true;
        } else if (xml.name() == QLatin1String("encryptedKey") && xml.namespaceUri() == passwordNamespace && !havePassword) {
            readPasswordEncryptor(xml.attributes(), params);
            havePassword = true;
        }
    }
    // Malformed or truncated XML ends the loop with an error, reported here before the
    // missing-element checks.
    if (xml.hasError())
        throw damaged(QStringLiteral("its XML description cannot be read (%1)").arg(xml.errorString()));
    if (!haveData)
        throw damaged(QStringLiteral("its XML description lacks the key data"));
    if (!havePassword)
        throw EncryptionInfoError{true, QStringLiteral("agile encryption without a password")};
    // unlock keeps the first keyBytes of the decrypted key value, so the encrypted value must be
    // at least that long.
    if (params.keyValue.size() < params.data.keyBytes)
        throw damaged(QStringLiteral("an encrypted key shorter than the key"));
    return params;
}

SecretBytes fixed(SecretBytes bytes, size_t size)
{
    // Cuts, or pads with 0x36: a 20-byte SHA-1 hash becomes a 16-byte IV, or a 32-byte AES-256 key
    // with twelve 0x36 bytes added.
    bytes.resize(size, 0x36);
    return bytes;
}

class AgileCodec : public PageCodec
{
public:
    AgileCodec(const AgileParams &params, SecretBytes key)
        : mDigest(Digest::byName(params.data.hashName)), mSalt(params.data.salt), mEncodingKey(params.encodingKey),
          mKey(std::move(key))
    {
    }

    bool decrypt(uint32_t n, uint8_t *bytes, size_t size) override
    {
        uint8_t block[4];
        pageBlockKey(mEncodingKey, n, block);
        SecretBytes iv = mDigest.hash({mSalt, CryptoInput(block, 4)});
        // An empty hash means libcrypto failed; the page stays untouched and false is returned.
        if (iv.empty())
            return false;
        iv = fixed(std::move(iv), kAesBlock);
        // Decrypts in place; a size that is not whole blocks is refused before the bytes are
        // touched.
        return size % kAesBlock == 0 && aesDecrypt(mKey, iv.data(), bytes, size, bytes);
    }

private:
    Digest mDigest;
    std::vector<uint8_t> mSalt;
    uint32_t mEncodingKey;
    SecretBytes mKey;
};

class AgileEncryption : public OfficeEncryption
{
public:
    explicit AgileEncryption(AgileParams params) : mParams(std::move(params)) {}

    std::unique_ptr<PageCodec> unlock(QStringView password) const override
    {
        const Digest digest = Digest::byName(mParams.password.hashName);
        // The costly part, once per password: the spin-count iterations.
        const SecretBytes passwordHash = digest.iterate(mParams.password.salt, officePasswordBytes(password), mParams.spinCount);
        // Empty only when hashing failed.
        if (passwordHash.empty())
            return nullptr;
        const SecretBytes input = decrypted(digest, passwordHash, kVerifierInputBlock, mParams.verifierInput);
        const SecretBytes hash = decrypted(digest, passwordHash, kVerifierHashBlock, mParams.verifierHash);
        const SecretBytes expected = digest.hash({input});
        // The decrypted hash carries block padding after the digest, so only the digest's length
        // is compared; CRYPTO_memcmp takes the same time wherever the bytes differ.
        if (input.empty() || expected.empty() || hash.size() < expected.size()
            || CRYPTO_memcmp(expected.data(), hash.data(), expected.size()) != 0)
            return nullptr;
        // Decrypted only after the verifier matched; bytes past the data key's size are padding
        // and cut away below.
        SecretBytes key = decrypted(digest, passwordHash, kKeyValueBlock, mParams.keyValue);
        if (key.size() < mParams.data.keyBytes)
            return nullptr;
        key.resize(mParams.data.keyBytes);
        return std::make_unique<AgileCodec>(mParams, std::move(key));
    }

private:
    // One of the password encryptor's values, decrypted with the key of its
    // block (the password hash hashed with the block) and the salt as IV;
    // empty when the cipher failed.
    SecretBytes decrypted(const Digest &digest, const SecretBytes &passwordHash, const uint8_t (&block)[8],
                          const std::vector<uint8_t> &encrypted) const
    {
        // Each value has its own key: the password hash hashed with that value's block, fitted to
        // the encryptor's key size.
        const SecretBytes key = fixed(digest.hash({passwordHash, CryptoInput(block, 8)}), mParams.password.keyBytes);
        // The encryptor's salt, fitted to 16 bytes, is the IV.
        const SecretBytes iv = fixed(SecretBytes(mParams.password.salt.data(), mParams.password.salt.size()), kAesBlock);
        SecretBytes out(encrypted.size());
        if (!aesDecrypt(key, iv.data(), encrypted.data(), encrypted.size(), out.data()))
            out.wipe();
        return out;
    }

    AgileParams mParams;
};

} // namespace

std::unique_ptr<OfficeEncryption> readAgileEncryption(ByteSpan info, uint32_t encodingKey)
{
    // parse throws EncryptionInfoError before any object is made.
    return std::make_unique<AgileEncryption>(parse(info, encodingKey));
}

} // namespace quarrow
