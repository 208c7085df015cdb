#include "properties.h"

#include "bytes.h"

#include <vector>

namespace quarrow {

namespace {

QString utf16(const uint8_t *data, size_t length)
{
    QString text;
    text.reserve(qsizetype(length / 2));
    for (size_t i = 0; i + 1 < length; i += 2)
        text += QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return text;
}

// The names block: u16 length + UTF-16 name, repeated.
std::vector<QString> readNames(const uint8_t *data, size_t length)
{
    std::vector<QString> names;
    size_t pos = 0;
    while (pos + 2 <= length) {
        const size_t nameLength = readU16(data + pos);
        pos += 2;
        if (pos + nameLength > length)
            break;
        names.push_back(utf16(data + pos, nameLength));
        pos += nameLength;
    }
    return names;
}

} // namespace

std::map<QString, uint8_t> calculatedResultTypes(const uint8_t *blob, size_t length)
{
    std::map<QString, uint8_t> types;
    if (length < 4 || blob[0] != 'M' || blob[1] != 'R' || blob[2] != '2' || blob[3] != 0)
        return types;
    std::vector<QString> names;
    int resultType = -1;
    size_t pos = 4;
    // Blocks: u32 length (header included), u16 type; 0x80 holds the
    // property names, 0x00 the table's properties, 0x01 a column's.
    while (pos + 6 <= length) {
        const size_t blockLength = readU32(blob + pos);
        const uint16_t blockType = readU16(blob + pos + 4);
        if (blockLength < 6 || blockLength > length - pos)
            break;
        const uint8_t *block = blob + pos + 6;
        const size_t size = blockLength - 6;
        if (blockType == 0x80) {
            names = readNames(block, size);
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == QLatin1String("ResultType"))
                    resultType = int(i);
        } else if (blockType == 0x01 && resultType >= 0 && size >= 6) {
            // u32 length of the name part, u16 name length, the name, then
            // entries: u16 length, u8 flags, u8 type, u16 name index, u16
            // value length, the value.
            const size_t namePart = readU32(block);
            const size_t nameLength = readU16(block + 4);
            if (namePart < 6 || namePart > size || 6 + nameLength > namePart) {
                pos += blockLength;
                continue;
            }
            const QString column = utf16(block + 6, nameLength).toLower();
            size_t entry = namePart;
            while (entry + 8 <= size) {
                const size_t entryLength = readU16(block + entry);
                if (entryLength < 8 || entry + entryLength > size)
                    break;
                const uint16_t nameIndex = readU16(block + entry + 4);
                const size_t valueLength = readU16(block + entry + 6);
                if (nameIndex == resultType && valueLength >= 1 && 8 + valueLength <= entryLength)
                    types[column] = block[entry + 8];
                entry += entryLength;
            }
        }
        pos += blockLength;
    }
    return types;
}

} // namespace quarrow
