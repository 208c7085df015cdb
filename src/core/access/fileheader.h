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
    // Non-zero in a Jet file whose pages are RC4-encoded, and in an
    // encrypted ACE file (where it is mixed into each page's key).
    uint32_t encodingKey = 0;

    enum class Protection {
        None,
        DatabasePassword, // Jet 3 or Jet 4: a password is set in the header
        Encryption,       // ACE: the pages are encrypted with a password
    };
    Protection protection = Protection::None;

    bool isJet3() const { return version == 0; }

    // Reads and checks page 0 and tells how the file is protected (see
    // unlockPages() for the rest). Refuses, with an AccessError, bytes that
    // are not an Access database (NotAccess), an unknown version or a cut
    // header (Damaged).
    static FileHeader read(const PageFile &file);

    // Refuses (Damaged) a file too short to hold its catalog.
    void checkLength(const PageFile &file) const;
};

// Page 0 up to the end of its masked area, with the area unmasked, so that
// the fields inside it can be read. Holds the database password: wipe it
// (wipeBytes) after use.
constexpr int kPlainHeaderSize = 0x18 + 128;
constexpr int kPasswordOffset = 0x42;
// Throws like PageFile::head(); a file shorter than the area leaves zeros.
void readPlainHeader(const PageFile &file, bool jet3, uint8_t (&plain)[kPlainHeaderSize]);

// Jet 4 masks its password once more with these 4 bytes: the creation
// date's whole days, little-endian.
void jet4PasswordMask(const uint8_t (&plain)[kPlainHeaderSize], uint8_t (&mask)[4]);

// The name of the format for humans: "Jet 3", "Jet 4", "ACE 12", ...
const char *formatName(int version);

} // namespace quarrow
