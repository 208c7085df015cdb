#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace quarrow {

class PageFile;
class TextCodec;

// Stored column types (the type byte of a column descriptor).
enum class JetType : uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Unknown0D = 0x0D,
    Guid = 0x0F,
    Numeric = 0x10,
    AccessObjectData = 0x11,
    Complex = 0x12,
    BigInt = 0x13,
    ExtDateTime = 0x14,
};

// One column of a table definition.
struct Column
{
    QString name;
    JetType type = JetType::Binary;
    uint16_t number = 0;       // slot in stored rows (null-mask bit)
    uint16_t varIndex = 0;     // slot in the variable-offset table
    uint16_t fixedOffset = 0;  // offset in the fixed area
    uint16_t length = 0;       // declared size in bytes
    uint16_t fixedOrdinal = 0; // position among fixed columns, by number
    uint8_t flags = 0;
    uint8_t extraFlags = 0;
    uint8_t precision = 0;
    uint8_t scale = 0;
    uint32_t complexId = 0;
    // Calculated columns: the type of the expression's result (from the
    // table's properties), 0 when unknown.
    uint8_t resultType = 0;

    bool isFixed() const { return flags & 0x01; }
    bool isCalculated() const { return (extraFlags & 0xC0) == 0xC0; }
    bool isLongValue() const { return type == JetType::Memo || type == JetType::Ole; }
};

// A table definition (TDEF), read from its first page and its continuation
// pages. Columns are in column-number order, which is the order of rows'
// slots and of the fields a cursor shows.
struct TableDef
{
    uint32_t page = 0;
    bool systemType = false; // table type byte 'S'
    uint32_t rowCount = 0;
    uint16_t maxColumns = 0;
    uint16_t varColumns = 0;
    uint32_t ownedPagesMap = 0; // stored pg_row of the owned-pages usage map
    std::vector<Column> columns;

    // Reads the definition at `page`. `what` names the table in failures.
    // Throws a Damaged AccessError when the definition is broken.
    static TableDef read(const PageFile &file, bool jet3, const TextCodec &codec, uint32_t page,
                         const QString &what);
};

} // namespace quarrow
