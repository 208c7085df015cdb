#include "protection.h"

#include "accesserror.h"
#include "jetpassword.h"
#include "officecrypto.h"
#include "pagecodec.h"
#include "pagefile.h"

namespace quarrow {

namespace {

AccessError notAccepted(AccessError::Kind kind, const PageFile &file, size_t tried)
{
    const QString which = tried == 1 ? QStringLiteral("the password given")
                                     : QStringLiteral("any of the %1 passwords given").arg(tried);
    return AccessError(kind, QStringLiteral("Not a valid password: \"%1\" did not accept %2.").arg(file.path(), which));
}

void unlockDatabasePassword(PageFile &file, const FileHeader &header, const std::vector<SecretText> &passwords,
                            uint16_t jet3CodePage)
{
    if (passwords.empty())
        throw AccessError(AccessError::Kind::Password,
                          QStringLiteral("Not a valid password: \"%1\" is protected by a database password.")
                              .arg(file.path()));
    for (const SecretText &password : passwords) {
        if (jetPasswordFits(file, header.isJet3(), jet3CodePage, password.view())) {
            file.setEncodingKey(header.encodingKey);
            return;
        }
    }
    throw notAccepted(AccessError::Kind::Password, file, passwords.size());
}

void unlockEncryption(PageFile &file, const FileHeader &header, const std::vector<SecretText> &passwords)
{
    if (passwords.empty())
        throw AccessError(AccessError::Kind::Encrypted,
                          QStringLiteral("\"%1\" is encrypted with a password and cannot be read "
                                         "(Not a valid password).").arg(file.path()));
    const std::unique_ptr<OfficeEncryption> encryption = readOfficeEncryption(file, header.encodingKey);
    for (const SecretText &password : passwords) {
        if (std::unique_ptr<PageCodec> codec = encryption->unlock(password.view())) {
            file.setCodec(std::move(codec));
            return;
        }
    }
    throw notAccepted(AccessError::Kind::Encrypted, file, passwords.size());
}

} // namespace

void unlockPages(PageFile &file, const FileHeader &header, const std::vector<SecretText> &passwords,
                 uint16_t jet3CodePage)
{
    switch (header.protection) {
    case FileHeader::Protection::None:
        file.setEncodingKey(header.encodingKey);
        return;
    case FileHeader::Protection::DatabasePassword:
        unlockDatabasePassword(file, header, passwords, jet3CodePage);
        return;
    case FileHeader::Protection::Encryption:
        unlockEncryption(file, header, passwords);
        return;
    }
}

} // namespace quarrow
