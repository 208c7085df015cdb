// libFuzzer target: any bytes as an MS-OVBA compressed container. The
// decompressor must give bytes or a VbaError, never a crash, hang or other
// exception, and never more than 4096 bytes per chunk.

#include "vba/ovbadecompressor.h"
#include "vba/vbaerror.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const QByteArray out = quarrow::ovbaDecompress(data, size);
        if (size_t(out.size()) > (size / 2 + 1) * 4096)
            std::abort(); // each chunk costs at least two bytes of input
    } catch (const quarrow::VbaError &) {
    }
    return 0;
}
