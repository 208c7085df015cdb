#pragma once

// A minimal OLE compound file (MS-CFB version 3, 512-byte sectors): the
// container Access 2000 uses for the VBA project in MSysAccessObjects.

#include <QByteArray>
#include <QString>

#include <vector>

namespace quarrow {

struct CompoundEntry
{
    QString name;    // at most 31 characters
    int parent = -1; // index into the entries; -1 = child of the root
    bool stream = false;
    QByteArray data{}; // streams only
};

// The compound file holding `entries` (parents listed before their
// children). Streams under 4096 bytes go to the mini stream, as the format
// requires. Siblings form a balanced tree in the format's name order.
// Empty when the file would exceed the 109 FAT sectors the header lists
// (about 7 MB).
QByteArray buildCompoundFile(const std::vector<CompoundEntry> &entries);

} // namespace quarrow
