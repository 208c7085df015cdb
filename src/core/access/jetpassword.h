#pragma once

#include <QStringView>

#include <cstdint>

namespace quarrow {

class PageFile;

// Whether `given` is the database password kept in the header of this Jet 3
// (`jet3`) or Jet 4 file, compared as Access compares it: character for
// character, case counting. Jet 3 keeps up to 20 single-byte characters in
// the code page `jet3CodePage`; Jet 4 up to 20 UCS-2 characters. The stored
// text ends at its first NUL. Copies of either password are wiped before
// returning. Throws like PageFile::head().
bool jetPasswordFits(const PageFile &file, bool jet3, uint16_t jet3CodePage, QStringView given);

} // namespace quarrow
