#pragma once

#include "officecrypto.h"

namespace quarrow {

// Agile encryption (EncryptionInfo version 4.4): an XML descriptor after a
// reserved u32 (0x40). The password's key encryptor gives the hash (SHA-1,
// SHA-256, SHA-384, SHA-512), the spin count (at most 10,000,000) and the
// encrypted verifier and key; the key data gives the cipher of the pages
// (AES-CBC, 128 to 256 bits) and the salt of their IVs:
// IV of page n = hash(key data salt, block) cut or padded (0x36) to the block
// size, where block = the header's encoding key XOR n, little-endian.
// `info` is the whole EncryptionInfo (from its version). Throws
// EncryptionInfoError.
std::unique_ptr<OfficeEncryption> readAgileEncryption(ByteSpan info, uint32_t encodingKey);

} // namespace quarrow
