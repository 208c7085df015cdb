#include "fileheader.h"

#include "accesserror.h"
#include "bytes.h"
#include "pagefile.h"
#include "rc4.h"
#include "secrettext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarrow {

namespace {

constexpr int kMaskStart = 0x18;
constexpr int kMaskLengthJet3 = 126;
constexpr int kMaskLengthJet4 = 128;
constexpr int kCodePage = 0x3C;
constexpr int kEncodingKey = 0x3E;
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
bool hasPassword(const uint8_t (&plain)[kPlainHeaderSize], bool jet3)
{
    if (jet3) {
        for (int i = 0; i < 20; ++i)
            if (plain[kPasswordOffset + i] != 0)
                return true;
        return false;
    }
    uint8_t mask[4];
    jet4PasswordMask(plain, mask);
    for (int i = 0; i < 40; ++i)
        if ((plain[kPasswordOffset + i] ^ mask[i % 4]) != 0)
            return true;
    return false;
}

void unmask(const std::vector<uint8_t> &head, bool jet3, uint8_t (&plain)[kPlainHeaderSize])
{
    std::memset(plain, 0, kHeaderEnd);
    std::memcpy(plain, head.data(), std::min(head.size(), size_t(kHeaderEnd)));
    static const uint8_t maskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    Rc4(maskKey, 4).apply(plain + kMaskStart, jet3 ? kMaskLengthJet3 : kMaskLengthJet4);
}

} // namespace

void readPlainHeader(const PageFile &file, bool jet3, uint8_t (&plain)[kPlainHeaderSize])
{
    std::vector<uint8_t> head = file.head(kHeaderEnd);
    unmask(head, jet3, plain);
    wipeBytes(head.data(), head.size());
}

void jet4PasswordMask(const uint8_t (&plain)[kPlainHeaderSize], uint8_t (&mask)[4])
{
    const double created = readDouble(plain + kCreationDate);
    uint32_t days = 0;
    if (std::isfinite(created) && std::fabs(created) < 2147483647.0)
        days = uint32_t(int32_t(created));
    for (int i = 0; i < 4; ++i)
        mask[i] = uint8_t(days >> (8 * i));
}

const char *formatName(int version)
{
    static const char *const names[] = {"Jet 3", "Jet 4", "ACE 12", "ACE 14", "ACE 15", "ACE 16", "ACE 17"};
    return version >= 0 && version <= 6 ? names[version] : "unknown";
}

FileHeader FileHeader::read(const PageFile &file)
{
    std::vector<uint8_t> head = file.head(kHeaderEnd);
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
    unmask(head, header.isJet3(), plain);
    header.codePage = readU16(plain + kCodePage);
    header.encodingKey = readU32(plain + kEncodingKey);
    if (header.version >= 2 && header.encodingKey != 0)
        header.protection = Protection::Encryption;
    else if (header.version < 2 && hasPassword(plain, header.isJet3()))
        header.protection = Protection::DatabasePassword;
    wipeBytes(plain, sizeof plain);
    wipeBytes(head.data(), head.size());
    return header;
}

void FileHeader::checkLength(const PageFile &file) const
{
    if (file.size() < int64_t(pageSize) * 3)
        throw AccessError::damaged(file.path(),
                                   QStringLiteral("the file is cut short (%1 bytes, not even three pages)")
                                       .arg(file.size()));
}

} // namespace quarrow
