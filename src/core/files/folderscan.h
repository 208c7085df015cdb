#pragma once

#include "failure.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace quarrow {

// Every path here is a native path as nativepath.h carries it: a name that is
// not valid UTF-8 comes back with its bytes escaped and, given back, reaches
// the same file. Names are sorted by their UTF-16 code units (an escaped byte
// after every ASCII character).

// File attributes in the Windows form that the folder rules are written in:
// archive (32) on every regular file, hidden (2) when the name starts with
// ".", directory (16), reparse point (1024) for a symbolic link. System (4) is
// never set. So 34 is a hidden regular file. A link that leads nowhere counts
// as a file (1056, or 1058 when hidden); a missing path gives -1.
int fileAttributes(const QString &path);

// True when the path names something that opens as a file (a regular file, or
// a link to one), readable or not. Folders and missing paths give false.
bool IsExistingFile(const QString &path);

// True when the name holds a control character (below 32, or 127 to 159).
bool HasUnsafeNameChars(const QString &name);

// The names of the files directly inside the folder that IsExistingFile
// accepts, hidden ones included, sorted by name. Empty when the folder is
// missing or unreadable.
QStringList ListFilesInFolder(const QString &folder);

// Extends a collection of folders (each ending in "/") with all their
// sub-folders at any depth, in level order: the given folders, then their
// direct sub-folders parent by parent, then the next level, and so on.
// Sub-folders are taken in name order. A folder that cannot be listed is
// dropped silently together with everything below it. A folder reached a
// second time (same device and inode, through a link) is not entered again,
// so the walk always ends.
void GetSubDirectories2016(QStringList &folders);

// Whether a file name names an Access database by the folder rules: not
// starting with "~", and the text after its last "." is MDB or ACCDB in any
// case (a bare name "mdb" counts).
bool isAccessFileName(const QString &name);

// Every Access database file in the folder and its sub-folders, in folder
// level order and name order within a folder, hidden files (attributes 34)
// left out. Paths are built as folder + "/" + name and normalised.
QStringList collectAccessFiles(const QString &folder);

// Which files a folder collection takes. Names starting with "~" and hidden
// files (attributes 34) are left out either way.
enum class FolderFiles {
    AccessFiles, // only names that isAccessFileName accepts (the folder button)
    AnyFile,     // every name, whatever its extension (a folder dropped on the list)
};

// The collection of collectAccessFiles with a choice of files, handed out
// folder by folder: sink receives the files of each folder that has any, in
// the same order, on the calling thread, as soon as that folder is listed.
// A sink that returns false ends the collection there.
void collectFolderFiles(const QString &folder, FolderFiles which,
                        const std::function<bool(const QStringList &files)> &sink);

} // namespace quarrow
