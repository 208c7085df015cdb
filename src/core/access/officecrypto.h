#pragma once

#include "bytes.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

namespace quarrow {

class PageCodec;
class PageFile;

// The password encryption of an ACE file ("Encrypt with Password"), as its
// EncryptionInfo (MS-OFFCRYPTO) describes it. Holds no password and no key;
// each unlock() derives the key from the password it is given.
class OfficeEncryption
{
public:
    virtual ~OfficeEncryption() = default;

    // Checks `password` with the scheme's verifier. When it fits, the codec
    // that decrypts the file's pages (it holds the key, derived once here);
    // null when it does not fit. Key material and password bytes are wiped
    // before returning.
    virtual std::unique_ptr<PageCodec> unlock(QStringView password) const = 0;
};

// A fault found in the EncryptionInfo: damaged (a length past its end, an
// absurd value, unreadable XML) or a scheme the reader does not support.
// `what` is for humans and holds no password.
struct EncryptionInfoError
{
    bool unsupported = false;
    QString what;
};

// Reads the EncryptionInfo kept in page 0 at 0x299 (a u16 length, then the
// information) of an ACE file whose header gives the encoding key
// `encodingKey`. Works today: agile encryption (4.4) with AES and SHA-1/2;
// standard encryption (x.2) with RC4 CryptoAPI, ECMA-376 AES, and AES written
// without the fAES flag (its password hash is not iterated). Throws an
// AccessError naming the file: Damaged for damaged information, Encrypted
// naming a scheme the reader does not support.
std::unique_ptr<OfficeEncryption> readOfficeEncryption(const PageFile &file, uint32_t encodingKey);

} // namespace quarrow
