// libFuzzer target: any bytes as the compound file of an Access 2000 format
// VBA project. Reading the directory and the project's streams must end in
// bytes or a VbaError, never a crash, hang or other exception.

#include "vba/compoundfile.h"
#include "vba/dirstream.h"
#include "vba/ovbadecompressor.h"
#include "vba/vbaerror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quarrow;
    const QStringList vba = {QStringLiteral("VBA"), QStringLiteral("VBAProject"),
                             QStringLiteral("VBA")};
    try {
        const CompoundFile file(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        file.stream(
            {QStringLiteral("VBA"), QStringLiteral("VBAProject"), QStringLiteral("PROJECT")});
        const auto dir = file.stream(vba + QStringList{QStringLiteral("dir")});
        if (!dir)
            return 0;
        for (const DirModule &m : parseDirStream(ovbaDecompress(*dir)).modules)
            file.stream(vba + QStringList{QString::fromLatin1(m.streamName)});
    } catch (const VbaError &) {
    }
    return 0;
}
