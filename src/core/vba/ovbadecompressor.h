#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace quarrow {

// MS-OVBA decompression (the compressed container of VBA dir and module
// streams): a signature byte 0x01, then chunks of at most 4096 decompressed
// bytes each, up to the end of the input. Every chunk header, copy token and
// offset is checked; a container that breaks any rule throws a VbaError
// naming the byte offset. The output is bounded by 4096 bytes per chunk, so
// no input can make it grow without end. Pure; any thread.
QByteArray ovbaDecompress(const uint8_t *data, size_t size);
QByteArray ovbaDecompress(const QByteArray &data);

} // namespace quarrow
