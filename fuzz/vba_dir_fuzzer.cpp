// libFuzzer target: any bytes as a VBA dir stream, both as it is stored
// (compressed) and as decompressed records. Parsing must end in modules or
// a VbaError, never a crash, hang or other exception.

#include "vba/dirstream.h"
#include "vba/ovbadecompressor.h"
#include "vba/vbaerror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quarrow;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        parseDirStream(bytes);
    } catch (const VbaError &) {
    }
    try {
        parseDirStream(ovbaDecompress(bytes));
    } catch (const VbaError &) {
    }
    return 0;
}
