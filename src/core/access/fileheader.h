#pragma once

#include <cstdint>

namespace quarrow {

class PageFile;

// The facts of page 0 that the reader needs.
struct FileHeader
{
    // 0 Jet 3, 1 Jet 4, 2 ACE 12, 3 ACE 14, 4 ACE 15, 5 ACE 16, 6 ACE 17.
    int version = 0;
    int pageSize = 4096;
    uint16_t codePage = 1252;
    // Non-zero in a Jet file whose pages are RC4-encoded.
    uint32_t encodingKey = 0;

    bool isJet3() const { return version == 0; }

    // Reads and checks page 0. Refuses, with an AccessError, what the
    // provider refuses: bytes that are not an Access database (NotAccess), an
    // unknown version or a cut header (Damaged), a database password
    // (Password), an encrypted ACE file (Encrypted).
    static FileHeader read(const PageFile &file);
};

// The name of the format for humans: "Jet 3", "Jet 4", "ACE 12", ...
const char *formatName(int version);

} // namespace quarrow
