#pragma once

#include "fileheader.h"
#include "secrettext.h"

#include <vector>

namespace quarrow {

class PageFile;

// Opens what protects a file, as its header found it, so that its pages can
// be read:
// - unprotected: nothing to check; a Jet file's RC4-encoded pages get their key;
// - a Jet 3/4 database password: the first of `passwords` equal to the stored
//   one lets the file open (its pages then get their key, if encoded);
// - an encrypted ACE file: the EncryptionInfo is read, then each of
//   `passwords` is tried with the scheme's verifier; the first that fits
//   gives `file` the codec that decrypts its pages.
// Without passwords a protected file is refused as the provider refuses it
// (Password, Encrypted). When none fits: the same kind, naming the file and
// saying that the password (or "any of the N passwords") given was not
// accepted. Damaged encryption information: Damaged; a scheme the reader does
// not support: Encrypted, naming it. No password reaches any description.
// `jet3CodePage` is the code page of a Jet 3 file's password.
void unlockPages(PageFile &file, const FileHeader &header, const std::vector<SecretText> &passwords,
                 uint16_t jet3CodePage);

} // namespace quarrow
