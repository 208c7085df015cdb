// The pieces under a stored VBA project: MS-OVBA decompression, the dir
// stream's records and the compound file of the Access 2000 format. Each
// must give back exactly what was stored and refuse broken input with a
// VbaError, never by reading past its bytes.

#include "vba/compoundfile.h"
#include "vba/dirstream.h"
#include "vba/ovbadecompressor.h"
#include "vba/vbaerror.h"
#include "vbaproject.h" // the writer's

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

// Two fixed containers are checked against their known text. QByteArray::fromHex skips the spaces
// inside the hex strings.
TEST(OvbaDecompressor, ReferenceExamplesDecompressExactly)
{
    EXPECT_EQ(
        ovbaDecompress(QByteArray::fromHex("012FB00023616161626364658266007061676869 "
                                           "6A013808616B6C00306D6E6F7006710270 0410727374757610"
                                           "7778797A003C")),
        QByteArray("#aaabcdefaaaaghijaaaaaklaaamnopqaaaaaaaaaaaarstuvwxyzaaa"));
    EXPECT_EQ(ovbaDecompress(QByteArray::fromHex("0127B000417474726962757400652056425F4E616D00652"
                                                 "03D20226122 0D800A61626364656606F0000D0A")),
              QByteArray("Attribute VB_Name = \"a\"\r\nabcdefAttribute\r\n"));
}

// ovbaCompress is the writer's compressor, so each case is a round trip between two separately
// written codecs.
TEST(OvbaDecompressor, GivesBackWhatAnIndependentCompressorStored)
{
    QByteArray source;
    for (int i = 0; i < 600; ++i)
        source += "Public Function F" + QByteArray::number(i) +
                  "() As String\r\n    F = \"x\"\r\nEnd Function\r\n";
    QByteArray noise(9000, '\0');
    // The fixed seed keeps the noise the same on every run. The empty and one-byte inputs are the
    // smallest containers.
    QRandomGenerator random(11);
    for (char &c : noise)
        c = char(random.bounded(256));
    // Many chunks, raw chunks, and the offset width growing inside each chunk.
    for (const QByteArray &data :
         {QByteArray(), QByteArray("a"), source, noise, QByteArray(4096, 'x') + noise})
        EXPECT_EQ(ovbaDecompress(ovbaCompress(data)), data) << data.size() << " bytes";
}

TEST(OvbaDecompressor, RefusesBrokenContainers)
{
    // A small valid container that the broken signature case is made from.
    const QByteArray good = ovbaCompress("Attribute VB_Name = \"modOne\"\r\nOption Explicit\r\n");
    QByteArray wrongChunkSignature = good;
    // Byte 2 is the high byte of the first little-endian chunk header. Masking it with 0x8F clears
    // header bits 12 to 14, where the chunk signature lives, and keeps the size bits and the
    // compressed flag.
    wrongChunkSignature[2] = char(wrongChunkSignature[2] & 0x8F);
    const struct
    {
        const char *what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"no signature byte", QByteArray::fromHex("02 2FB0 00 23")},
        {"chunk header cut short", QByteArray::fromHex("01 2F")},
        {"wrong chunk signature", wrongChunkSignature},
        // A copy token as the chunk's first token points before its start.
        {"copy before the chunk", QByteArray::fromHex("01 03B0 01 0100")},
        {"copy token cut short", QByteArray::fromHex("01 02B0 02 41 01")},
    };
    // Each broken container must end in a VbaError.
    for (const auto &c : cases)
        EXPECT_THROW(ovbaDecompress(c.data), VbaError) << c.what;
}

// Dir records: u16 id, u32 size, data.
QByteArray record(uint16_t id, const QByteArray &data)
{
    // Both fields are written low byte first; for example, id 0x0019 with 4 data bytes starts 19
    // 00 04 00 00 00.
    QByteArray r(6, '\0');
    r[0] = char(id);
    r[1] = char(id >> 8);
    for (int i = 0; i < 4; ++i)
        r[2 + i] = char(uint32_t(data.size()) >> (8 * i));
    return r + data;
}

QByteArray u32(uint32_t v)
{
    // v becomes four bytes, low byte first.
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

QByteArray utf16(const QString &s)
{
    // The QString's UTF-16 code units as raw bytes, two per unit, in host byte order.
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

// Writes one module's records in this order: 0x0019 name, an optional 0x0047 UTF-16 name, 0x001A
// stream name ("STREAM" + name), an empty 0x0032, 0x0031 source offset, 0x0021 when procedural or
// 0x0022 otherwise, then 0x002B.
QByteArray moduleRecords(const QByteArray &name, const QString &unicode, uint32_t offset,
                         bool procedural)
{
    QByteArray m = record(0x0019, name);
    if (!unicode.isEmpty())
        m += record(0x0047, utf16(unicode));
    m += record(0x001A, "STREAM" + name) + record(0x0032, {}) + record(0x0031, u32(offset));
    m += record(procedural ? 0x0021 : 0x0022, {}) + record(0x002B, {});
    return m;
}

TEST(DirStream, GivesCodePageAndModulesInProjectOrder)
{
    // PROJECTVERSION declares 4 bytes and carries 6: the records after it
    // are only found when that is honoured.
    QByteArray versionRecord = record(0x0009, u32(1)).left(6) + u32(1) + QByteArray(2, '\0');
    // A8 03 read low byte first is 0x03A8 = 936, the code page checked below. The 02 00 under
    // 0x000F is 2, matching the two modules. 0x0010 closes the stream. The version record's header
    // declares 4 bytes while six follow, 12 bytes in all.
    const QByteArray dir = record(0x0003, QByteArray::fromHex("A803")) + record(0x0004, "Proj") +
                           versionRecord + record(0x000F, QByteArray::fromHex("0200")) +
                           moduleRecords("modA", QStringLiteral("modÄ"), 1234, true) +
                           moduleRecords("clsB", QString(), 77, false) + record(0x0010, {});
    const DirStream parsed = parseDirStream(dir);
    EXPECT_EQ(parsed.codePage, 936);
    EXPECT_EQ(parsed.projectName, QByteArray("Proj"));
    ASSERT_EQ(parsed.modules.size(), 2u);
    EXPECT_EQ(parsed.modules[0].unicodeName, QStringLiteral("modÄ"));
    EXPECT_EQ(parsed.modules[0].streamName, QByteArray("STREAMmodA"));
    EXPECT_EQ(parsed.modules[0].sourceOffset, 1234u);
    EXPECT_TRUE(parsed.modules[0].procedural);
    EXPECT_EQ(parsed.modules[1].name, QByteArray("clsB"));
    // A module written without 0x0047 has an empty unicodeName.
    EXPECT_TRUE(parsed.modules[1].unicodeName.isEmpty());
    EXPECT_EQ(parsed.modules[1].sourceOffset, 77u);
    EXPECT_FALSE(parsed.modules[1].procedural);
}

TEST(DirStream, RefusesRecordsThatDoNotHoldTogether)
{
    // A complete module record set, placed after the broken code page record in the last case.
    const QByteArray module = moduleRecords("modA", {}, 10, true);
    // "size past the end" keeps 2 of the 4 name bytes. "header cut short" leaves 3 bytes where a
    // 6-byte header should start. A 0x0031 with no 0x0019 before it belongs to no module. The
    // offset carries 2 bytes for a u32, and the code page 1 byte for a u16.
    const struct
    {
        const char *what;
        QByteArray dir;
    } cases[] = {
        {"size past the end", record(0x0004, "Proj").left(8)},
        {"header cut short", record(0x0003, QByteArray::fromHex("E404")) + QByteArray(3, '\0')},
        {"module record outside a module", record(0x0031, u32(5))},
        {"offset shorter than its value", record(0x0019, "m") + record(0x0031, "ab")},
        {"code page shorter than its value", record(0x0003, "a") + module},
    };
    for (const auto &c : cases)
        EXPECT_THROW(parseDirStream(c.dir), VbaError) << c.what;
}

DatabaseDesign projectDesign()
{
    DatabaseDesign design;
    // Forty standard modules, each body repeated 30 times.
    for (int i = 0; i < 40; ++i)
        design.modules.push_back(
            {ModuleDesign::Kind::Standard, QStringLiteral("mod%1").arg(i),
             QStringLiteral("Public Sub S%1()\n    Debug.Print %1\nEnd Sub").arg(i).repeated(30)});
    return design;
}

TEST(CompoundFile, FindsStreamsOfBothSizesWithoutRegardToCase)
{
    QString error;
    const QByteArray file = accessObjectsCompoundFile(projectDesign(), &error);
    // error stays empty when the writer builds the compound file.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const CompoundFile cfb(file);
    // Storage names match regardless of case, so "vba" and "VBAPROJECT" find the stored storages.
    EXPECT_TRUE(cfb.hasStorage(
        {QStringLiteral("vba"), QStringLiteral("VBAPROJECT"), QStringLiteral("VBA")}));
    const auto dir = cfb.stream({QStringLiteral("VBA"), QStringLiteral("VBAProject"),
                                 QStringLiteral("VBA"), QStringLiteral("DIR")});
    ASSERT_TRUE(dir.has_value());
    // The whole dir stream is a single compressed container.
    const DirStream parsed = parseDirStream(ovbaDecompress(*dir));
    ASSERT_EQ(parsed.modules.size(), 40u);
    // Module streams above the mini-stream cutoff and below it.
    for (const DirModule &m : parsed.modules) {
        const auto stream = cfb.stream({QStringLiteral("VBA"), QStringLiteral("VBAProject"),
                                        QStringLiteral("VBA"), QString::fromLatin1(m.streamName)});
        ASSERT_TRUE(stream.has_value()) << m.name.constData();
        // A module's compressed source begins at its sourceOffset inside its stream and opens with
        // the Attribute VB_Name line naming it.
        EXPECT_TRUE(ovbaDecompress(stream->mid(m.sourceOffset))
                        .startsWith("Attribute VB_Name = \"" + m.name));
    }
    // A missing name gives std::nullopt rather than an exception.
    EXPECT_FALSE(cfb.stream({QStringLiteral("VBA"), QStringLiteral("nothing")}).has_value());
    EXPECT_FALSE(cfb.stream({QStringLiteral("VBA")}).has_value()); // a storage, not a stream
}

void put32(QByteArray &b, qsizetype at, uint32_t v)
{
    // Writes v low byte first into b[at] to b[at + 3], which must already exist.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

TEST(CompoundFile, RefusesBrokenHeadersChainsAndSizes)
{
    QString error;
    const QByteArray good = accessObjectsCompoundFile(projectDesign(), &error);
    const QStringList dirPath = {QStringLiteral("VBA"), QStringLiteral("VBAProject"),
                                 QStringLiteral("VBA"), QStringLiteral("dir")};
    auto firstFatSector = [&] {
        // Reads the low 16 bits of the first FAT sector number at header offset 0x4C. Sector n
        // starts at 512 + 512 * n, so sector 1 would start at byte 1024.
        return 512 + 512 * qsizetype(uint8_t(good[0x4C]) | uint8_t(good[0x4D]) << 8);
    };
    // Each broken case is a copy of good with one change applied.
    auto mutated = [&](auto change) {
        QByteArray b = good;
        change(b);
        return b;
    };
    // 500 bytes is short of the 512-byte header. 0x1E holds the sector shift, 0x2C the FAT sector
    // count and 0x30 the first directory sector. The halved file keeps its header but loses every
    // sector past its middle.
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"cut to its header", good.left(500)},
        {"no signature", mutated([](QByteArray &b) { b[0] = 'X'; })},
        {"odd sector size", mutated([](QByteArray &b) { b[0x1E] = 5; })},
        {"more FAT sectors than the file", mutated([](QByteArray &b) { put32(b, 0x2C, 0x10000); })},
        {"directory outside the file", mutated([](QByteArray &b) { put32(b, 0x30, 0x7FFFFFF); })},
        // Every FAT entry points at sector 0: each chain loops.
        {"looping chains", mutated([&](QByteArray &b) {
             // Overwrites all 128 four-byte entries of the first FAT sector.
             for (qsizetype at = firstFatSector(); at < firstFatSector() + 512; at += 4)
                 put32(b, at, 0);
         })},
        {"cut in half", good.left(good.size() / 2)},
    };
    for (const auto &c : cases) {
        // The throw may come from the constructor or from the stream lookup; either one passes.
        EXPECT_THROW(
            {
                const CompoundFile cfb(c.bytes);
                cfb.stream(dirPath);
            },
            VbaError)
            << c.what;
    }
}

} // namespace
} // namespace quarrow::test
