// Encrypted ACE files whose encryption information is damaged or of a scheme
// the reader does not support: a clear failure naming the file, never a crash
// or a hang, and never before a password is given (then the file is refused
// as the provider refuses it).

#include "access/accesserror.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

using test::buildFixture;

constexpr int kInfo = 0x299;

// A generated ACE file made to look encrypted: a non-zero encoding key in
// the masked header and `info` as its EncryptionInfo.
QByteArray encryptedLooking(const QByteArray &info, int statedLength = -1)
{
    TableDesign table{QStringLiteral("T"), {column(QStringLiteral("A"), ColumnType::Text)}};
    table.rows = {{QStringLiteral("x")}};
    QByteArray bytes = buildFixture(oneTable(AccessFormat::Ace14, table));
    // The key is 0 under the mask: XORing the stored bytes sets it.
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    for (int i = 0; i < 4; ++i)
        bytes[0x3E + i] = char(bytes[0x3E + i] ^ key[i]);
    const int length = statedLength < 0 ? int(info.size()) : statedLength;
    bytes[kInfo] = char(length & 0xFF);
    bytes[kInfo + 1] = char(length >> 8);
    bytes.replace(kInfo + 2, info.size(), info);
    return bytes;
}

QByteArray version(int major, int minor)
{
    return QByteArray(1, char(major)) + QByteArray(1, 0) + QByteArray(1, char(minor)) + QByteArray(1, 0);
}

QByteArray u32(quint32 value)
{
    QByteArray bytes(4, 0);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

QByteArray agile(const QString &keyData, const QString &encryptedKey)
{
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
        "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
        "<keyData %1/><keyEncryptors><keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
        "<p:encryptedKey %2/></keyEncryptor></keyEncryptors></encryption>").arg(keyData, encryptedKey);
    return version(4, 4) + u32(0x40) + xml.toUtf8();
}

const QString kKeyData = QStringLiteral(
    "saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
    "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"DAyc3C2Oxxe+SnWgRTYBQQ==\"");
const QString kEncryptedKey = QStringLiteral(
    "spinCount=\"%1\" saltSize=\"16\" blockSize=\"16\" keyBits=\"%2\" hashSize=\"64\" cipherAlgorithm=\"%3\" "
    "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"lfLzDoSp6m2FkMyvPiZavA==\" "
    "encryptedVerifierHashInput=\"PpoGGddaHWNs18zrH5MN6w==\" "
    "encryptedVerifierHashValue=\"C67VZaWFlvd+EmYbgAZDwxfAlMJ8E+7WfFXr8ixFVvwc6xJOIAtYg57PDgIsckn8govdUFKAobGgULEJV5tVMw==\" "
    "encryptedKeyValue=\"sSEi0dHaeIXhw7bTCbObtwLMhjisiTOo6xtMLCFytcM=\"");

// Standard encryption: flags, header (RC4 CryptoAPI unless told), verifier.
QByteArray standard(quint32 flags, quint32 algorithm, quint32 keyBits, quint32 saltSize = 16)
{
    const QByteArray header = u32(flags) + u32(0) + u32(algorithm) + u32(0x8004) + u32(keyBits) + u32(1) + u32(0) + u32(0)
        + QByteArray("B\0a\0s\0e\0\0\0", 10);
    const QByteArray verifier = u32(saltSize) + QByteArray(16, 'S') + QByteArray(16, 'V') + u32(20) + QByteArray(32, 'H');
    return version(4, 2) + u32(flags) + u32(quint32(header.size())) + header + verifier;
}

struct Case
{
    const char *name;
    QByteArray bytes;
    AccessError::Kind kind;
    const char *says;
};

TEST(EncryptionInfo, DamagedOrUnknownSchemesFailClearly)
{
    const std::vector<Case> cases = {
        {"length past the page", encryptedLooking(agile(kKeyData, kEncryptedKey.arg(100000).arg(256).arg(QStringLiteral("AES"))), 0xFFFF),
         AccessError::Kind::Damaged, "runs past the header page"},
        {"cut XML", encryptedLooking(agile(kKeyData, kEncryptedKey.arg(100000).arg(256).arg(QStringLiteral("AES"))).left(300)),
         AccessError::Kind::Damaged, "XML description cannot be read"},
        {"absurd spin count", encryptedLooking(agile(kKeyData, kEncryptedKey.arg(20000000).arg(256).arg(QStringLiteral("AES")))),
         AccessError::Kind::Damaged, "spin count of 20000000"},
        {"odd key size", encryptedLooking(agile(kKeyData, kEncryptedKey.arg(100000).arg(100).arg(QStringLiteral("AES")))),
         AccessError::Kind::Damaged, "AES key of 100 bits"},
        {"agile reserved value", encryptedLooking(version(4, 4) + u32(0x41)), AccessError::Kind::Damaged, "reserved value"},
        {"agile with another cipher", encryptedLooking(agile(kKeyData, kEncryptedKey.arg(100000).arg(256).arg(QStringLiteral("3DES")))),
         AccessError::Kind::Encrypted, "agile encryption with 3DES"},
        {"extensible", encryptedLooking(version(4, 3) + u32(0x10)), AccessError::Kind::Encrypted, "extensible encryption, version 4.3"},
        {"binary RC4", encryptedLooking(version(1, 1) + QByteArray(48, 0)), AccessError::Kind::Encrypted, "Office binary RC4 encryption"},
        {"unknown version", encryptedLooking(version(9, 9)), AccessError::Kind::Encrypted, "unknown encryption, version 9.9"},
        {"RC4 key too long", encryptedLooking(standard(0x04, 0x6801, 512)), AccessError::Kind::Damaged, "RC4 key of 512 bits"},
        {"salt size", encryptedLooking(standard(0x04, 0x6801, 128, 17)), AccessError::Kind::Damaged, "salt is not 16 bytes"},
        {"verifier cut", encryptedLooking(standard(0x04, 0x6801, 128).left(100)), AccessError::Kind::Damaged, "verifier is cut short"},
        {"no CryptoAPI", encryptedLooking(standard(0x00, 0x6801, 128)), AccessError::Kind::Encrypted, "standard encryption, flags 0x0"},
        {"empty", encryptedLooking(QByteArray()), AccessError::Kind::Damaged, "too short to give a version"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenOptions options;
        options.passwords.emplace_back(QStringLiteral("pw"));
        try {
            Database::openBytes(c.bytes, QStringLiteral("/data/enc.accdb"), options);
            ADD_FAILURE() << "opened";
        } catch (const AccessError &error) {
            EXPECT_EQ(error.kind(), c.kind) << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(QLatin1String(c.says))) << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(QStringLiteral("\"/data/enc.accdb\""))) << error.description().toStdString();
        }
        // Without a password nothing is read beyond the header's key.
        try {
            Database::openBytes(c.bytes, QStringLiteral("/data/enc.accdb"));
            ADD_FAILURE() << "opened without a password";
        } catch (const AccessError &error) {
            EXPECT_EQ(error.kind(), AccessError::Kind::Encrypted);
            EXPECT_EQ(error.description(), QStringLiteral("\"/data/enc.accdb\" is encrypted with a password and cannot be "
                                                          "read (Not a valid password)."));
        }
    }
}

// A well-formed agile descriptor (the salts, verifier and key of a real
// file) whose encrypted key belongs to another password: refused as a
// wrong password.
TEST(EncryptionInfo, AWellFormedDescriptorRefusesAWrongPassword)
{
    const QByteArray bytes = encryptedLooking(agile(kKeyData, kEncryptedKey.arg(1000).arg(256).arg(QStringLiteral("AES"))));
    OpenOptions options;
    options.passwords.emplace_back(QStringLiteral("password"));
    options.passwords.emplace_back(QStringLiteral("Password"));
    try {
        Database::openBytes(bytes, QStringLiteral("/data/enc.accdb"), options);
        ADD_FAILURE() << "opened";
    } catch (const AccessError &error) {
        EXPECT_EQ(error.kind(), AccessError::Kind::Encrypted);
        EXPECT_EQ(error.description(),
                  QStringLiteral("Not a valid password: \"/data/enc.accdb\" did not accept any of the 2 passwords given."));
    }
}

} // namespace
} // namespace quarrow
