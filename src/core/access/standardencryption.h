#pragma once

#include "officecrypto.h"

namespace quarrow {

// Standard encryption (EncryptionInfo versions 2.2, 3.2 and 4.2, with the
// fCryptoAPI flag), in the three forms ACE files use:
// - RC4 CryptoAPI (no fAES flag, RC4): page key = SHA-1(H0, block)
//   cut to the key size (40 to 128 bits; 40-bit keys padded to 128 with zeros);
// - ECMA-376 standard AES (fAES): AES-ECB, key from the CryptoAPI key
//   derivation over the password hash iterated 50,000 times;
// - AES without the fAES flag (Microsoft's "Enhanced RSA and AES" provider):
//   as ECMA-376, but the password hash is not iterated.
// Here block = the header's encoding key XOR the page number, and block 0
// (four zero bytes) keys the verifier.
// `info` is the whole EncryptionInfo (from its version). Throws
// EncryptionInfoError.
std::unique_ptr<OfficeEncryption> readStandardEncryption(ByteSpan info, uint32_t encodingKey);

} // namespace quarrow
