#include "officecrypto.h"

#include "accesserror.h"
#include "agileencryption.h"
#include "pagefile.h"
#include "standardencryption.h"

#include <vector>

namespace quarrow {

namespace {

constexpr size_t kInfoOffset = 0x299;
constexpr size_t kAcePageSize = 4096;

std::unique_ptr<OfficeEncryption> readInfo(ByteSpan info, uint32_t encodingKey)
{
    if (!info.has(0, 4))
        throw EncryptionInfoError{false, QStringLiteral("it is too short to give a version")};
    const uint16_t major = readU16(info.data);
    const uint16_t minor = readU16(info.data + 2);
    if (major == 4 && minor == 4)
        return readAgileEncryption(info, encodingKey);
    if (minor == 2 && major >= 2 && major <= 4)
        return readStandardEncryption(info, encodingKey);
    QString scheme;
    if (minor == 3 && (major == 3 || major == 4))
        scheme = QStringLiteral("extensible encryption");
    else if (major == 1 && minor == 1)
        scheme = QStringLiteral("Office binary RC4 encryption");
    else
        scheme = QStringLiteral("an unknown encryption");
    throw EncryptionInfoError{true, QStringLiteral("%1, version %2.%3").arg(scheme).arg(major).arg(minor)};
}

} // namespace

std::unique_ptr<OfficeEncryption> readOfficeEncryption(const PageFile &file, uint32_t encodingKey)
{
    const std::vector<uint8_t> page = file.head(kAcePageSize);
    try {
        const ByteSpan page0{page.data(), page.size()};
        if (!page0.has(kInfoOffset, 2))
            throw EncryptionInfoError{false, QStringLiteral("its header page ends before it")};
        const size_t length = readU16(page.data() + kInfoOffset);
        if (!page0.has(kInfoOffset + 2, length))
            throw EncryptionInfoError{false, QStringLiteral("its length (%1 bytes) runs past the header page").arg(length)};
        return readInfo(ByteSpan{page.data() + kInfoOffset + 2, length}, encodingKey);
    } catch (const EncryptionInfoError &error) {
        if (error.unsupported)
            throw AccessError(AccessError::Kind::Encrypted,
                              QStringLiteral("\"%1\" is encrypted with a scheme the reader does not support (%2).")
                                  .arg(file.path(), error.what));
        throw AccessError::damaged(file.path(), QStringLiteral("its encryption information is damaged: %1").arg(error.what));
    }
}

} // namespace quarrow
