#pragma once

#include "pagefile.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarrow {

// Reads Memo and OLE values: the 12-byte header in the row, then the data
// inline, in one long-value row, or in a chain of long-value rows.
class LongValueReader
{
public:
    LongValueReader(const PageFile &file, bool jet3) : mFile(file), mJet3(jet3) {}

    // Puts the whole value of the field bytes `field` into `out`. The column
    // and table names are used in failures only. Throws a Damaged
    // AccessError when the value cannot be reassembled.
    void read(const uint8_t *field, size_t length, const QString &column, const QString &table,
              std::vector<uint8_t> &out) const;

private:
    // The bytes of long-value row `pointer`, inside `holder`, which keeps them.
    const uint8_t *rowBytes(uint32_t pointer, Page &holder, size_t &rowLength, const QString &column,
                            const QString &table) const;
    [[noreturn]] void fail(const QString &column, const QString &table, const QString &detail) const;

    const PageFile &mFile;
    bool mJet3;
};

} // namespace quarrow
