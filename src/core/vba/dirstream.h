#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace quarrow {

// One module record of a VBA project's dir stream.
struct DirModule
{
    QByteArray name;           // MODULENAME, in the project's code page
    QString unicodeName;       // MODULENAMEUNICODE; empty when absent (Access 97)
    QByteArray streamName;     // MODULESTREAMNAME, in the project's code page
    uint32_t sourceOffset = 0; // MODULEOFFSET: where the compressed source starts
    bool procedural = true;    // MODULETYPE 0x21; false for 0x22 (class, document)
};

// The decompressed dir stream of a VBA project: its code page and its
// modules in project order.
struct DirStream
{
    uint16_t codePage = 1252;
    QByteArray projectName;
    std::vector<DirModule> modules;
};

// Parses a decompressed dir stream: records of a u16 id, a u32 size and the
// data (PROJECTVERSION carries 6 bytes under its size of 4). Every size is
// checked against the stream's end and every record's data against its
// expected length; a stream that breaks them, or a module record outside a
// module, throws a VbaError. Pure; any thread.
DirStream parseDirStream(const QByteArray &decompressed);

} // namespace quarrow
