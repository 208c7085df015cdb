#include "fileheader.h"

#include "accesserror.h"
#include "bytes.h"
#include "pagefile.h"
#include "rc4.h"

#include <cmath>
#include <cstring>

namespace quarrow {

namespace {

constexpr int kMaskStart = 0x18;
constexpr int kMaskLengthJet3 = 126;
constexpr int kMaskLengthJet4 = 128;
constexpr int kCodePage = 0x3C;
constexpr int kEncodingKey = 0x3E;
constexpr int kPassword = 0x42;
constexpr int kCreationDate = 0x72;
constexpr int kHeaderEnd = kMaskStart + kMaskLengthJet4;

bool hasSignature(const uint8_t *bytes, int64_t size)
{
    static const char jet[] = "Standard Jet DB";
    static const char ace[] = "Standard ACE DB";
    if (size < 0x13)
        return false;
    if (bytes[0] != 0 || bytes[1] != 1 || bytes[2] != 0 || bytes[3] != 0)
        return false;
    return std::memcmp(bytes + 4, jet, 15) == 0 || std::memcmp(bytes + 4, ace, 15) == 0;
}

AccessError notAccess(const PageFile &file)
{
    return AccessError(AccessError::Kind::NotAccess,
                       QStringLiteral("\"%1\" is not an Access database (unrecognized file format).")
                           .arg(file.path()));
}

// A password is set when any byte of the unmasked field is non-zero. Jet 4
// masks the field once more with the whole days of the creation date.
bool hasPassword(const uint8_t *header, bool jet3)
{
    if (jet3) {
        for (int i = 0; i < 20; ++i)
            if (header[kPassword + i] != 0)
                return true;
        return false;
    }
    const double created = readDouble(header + kCreationDate);
    uint32_t days = 0;
    if (std::isfinite(created) && std::fabs(created) < 2147483647.0)
        days = uint32_t(int32_t(created));
    const uint8_t mask[4] = {uint8_t(days), uint8_t(days >> 8), uint8_t(days >> 16), uint8_t(days >> 24)};
    for (int i = 0; i < 40; ++i)
        if ((header[kPassword + i] ^ mask[i % 4]) != 0)
            return true;
    return false;
}

} // namespace

const char *formatName(int version)
{
    static const char *const names[] = {"Jet 3", "Jet 4", "ACE 12", "ACE 14", "ACE 15", "ACE 16", "ACE 17"};
    return version >= 0 && version <= 6 ? names[version] : "unknown";
}

FileHeader FileHeader::read(const PageFile &file)
{
    const std::vector<uint8_t> head = file.head(kHeaderEnd);
    const uint8_t *raw = head.data();
    if (!hasSignature(raw, int64_t(head.size()))) {
        if (file.size() >= 0x13 && std::memcmp(raw + 4, "MSISAM Database", 15) == 0)
            throw AccessError(AccessError::Kind::NotAccess,
                              QStringLiteral("\"%1\" is a Microsoft Money file, not an Access database.")
                                  .arg(file.path()));
        throw notAccess(file);
    }
    if (file.size() < kHeaderEnd)
        throw AccessError::damaged(file.path(), QStringLiteral("the file ends inside its header page"));

    FileHeader header;
    header.version = raw[0x14];
    if (header.version > 6)
        throw AccessError::damaged(file.path(),
                                   QStringLiteral("its header gives an unknown format version %1").arg(header.version));
    header.pageSize = header.isJet3() ? 2048 : 4096;

    uint8_t plain[kHeaderEnd];
    std::memcpy(plain, raw, kHeaderEnd);
    static const uint8_t maskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    Rc4(maskKey, 4).apply(plain + kMaskStart, header.isJet3() ? kMaskLengthJet3 : kMaskLengthJet4);

    header.codePage = readU16(plain + kCodePage);
    header.encodingKey = readU32(plain + kEncodingKey);

    if (header.version >= 2 && header.encodingKey != 0)
        throw AccessError(AccessError::Kind::Encrypted,
                          QStringLiteral("\"%1\" is encrypted with a password and cannot be read "
                                         "(Not a valid password).").arg(file.path()));
    if (header.version < 2 && hasPassword(plain, header.isJet3()))
        throw AccessError(AccessError::Kind::Password,
                          QStringLiteral("Not a valid password: \"%1\" is protected by a database password.")
                              .arg(file.path()));
    if (file.size() < header.pageSize * 3)
        throw AccessError::damaged(file.path(),
                                   QStringLiteral("the file is cut short (%1 bytes, not even three pages)")
                                       .arg(file.size()));
    return header;
}

} // namespace quarrow
