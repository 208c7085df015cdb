/*
 * Parses the decompressed VBA dir stream into a DirStream: the code page, the project name and one
 * DirModule per module. parse() walks records made of a 2-byte id and a 4-byte size, checks that
 * each body fits, and passes it to record(). record() fills the fields it knows and ignores other
 * ids. Module records apply to the module opened by the latest ModuleName and are rejected outside
 * one; DirEnd stops the walk.
 */
#include "dirstream.h"

#include "vbaerror.h"

namespace quarrow {

namespace {

enum : uint16_t {
    CodePage = 0x0003,
    ProjectName = 0x0004,
    ProjectVersion = 0x0009,
    ModuleName = 0x0019,
    ModuleStreamName = 0x001A,
    ModuleOffset = 0x0031,
    ModuleNameUnicode = 0x0047,
    ProceduralModule = 0x0021,
    OtherModule = 0x0022,
    ModuleTerminator = 0x002B,
    DirEnd = 0x0010,
};

[[noreturn]] void broken(qsizetype at, const QString &what)
{
    throw VbaError(
        QStringLiteral("the VBA project's dir stream is damaged at byte %1: %2").arg(at).arg(what));
}

// Assembles `bytes` bytes little-endian starting at `at`; callers make sure they lie inside b.
uint32_t le(const QByteArray &b, qsizetype at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + i]);
    return v;
}

class DirParser
{
public:
    explicit DirParser(const QByteArray &d) : mData(d) {}

    DirStream parse()
    {
        while (mAt < mData.size()) {
            if (mAt + 6 > mData.size())
                broken(mAt, QStringLiteral("a record header is cut short"));
            const uint16_t id = uint16_t(le(mData, mAt, 2));
            uint32_t size = le(mData, mAt + 2, 4);
            // This record's size field is not used; its body is always taken as 6 bytes.
            if (id == ProjectVersion)
                size = 6;
            // The comparison is done in 64 bits so that a size near 4 GiB cannot wrap. At byte 10
            // of a 20-byte stream, the room left is 20 - 10 - 6 = 4 bytes.
            if (size > uint64_t(mData.size() - mAt - 6))
                broken(mAt, QStringLiteral("record 0x%1 runs past the end")
                                .arg(id, 4, 16, QLatin1Char('0')));
            const qsizetype at = mAt;
            // The position advances before record() runs, so an unknown id is skipped by its size
            // alone.
            mAt += 6 + qsizetype(size);
            if (!record(id, mData.mid(at + 6, size), at))
                break;
        }
        return std::move(mDir);
    }

private:
    // False at the end of the stream.
    bool record(uint16_t id, const QByteArray &data, qsizetype at)
    {
        switch (id) {
        case CodePage:
            need(data, 2, at);
            mDir.codePage = uint16_t(le(data, 0, 2));
            return true;
        case ProjectName:
            mDir.projectName = data;
            return true;
        case ModuleName:
            mDir.modules.push_back({});
            mDir.modules.back().name = data;
            mInModule = true;
            return true;
        // The division drops an odd trailing byte.
        case ModuleNameUnicode:
            module(at).unicodeName = QString::fromUtf16(
                reinterpret_cast<const char16_t *>(data.constData()), data.size() / 2);
            return true;
        case ModuleStreamName:
            module(at).streamName = data;
            return true;
        case ModuleOffset:
            need(data, 4, at);
            module(at).sourceOffset = le(data, 0, 4);
            return true;
        case ProceduralModule:
        case OtherModule:
            module(at).procedural = id == ProceduralModule;
            return true;
        case ModuleTerminator:
            // The return value is unused; the call only rejects a terminator that stands outside a
            // module.
            module(at);
            mInModule = false;
            return true;
        case DirEnd:
            return false;
        default:
            return true;
        }
    }

    // The module being filled is always the last one pushed by a ModuleName record.
    DirModule &module(qsizetype at)
    {
        if (!mInModule)
            broken(at, QStringLiteral("a module record stands outside a module"));
        return mDir.modules.back();
    }

    static void need(const QByteArray &data, int bytes, qsizetype at)
    {
        if (data.size() < bytes)
            broken(at, QStringLiteral("a record is shorter than its value"));
    }

    const QByteArray &mData;
    qsizetype mAt = 0;
    bool mInModule = false;
    DirStream mDir;
};

} // namespace

DirStream parseDirStream(const QByteArray &decompressed)
{
    return DirParser(decompressed).parse();
}

} // namespace quarrow
