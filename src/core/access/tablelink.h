#pragma once

#include <QString>

namespace quarrow {

struct CatalogObject;

// Where a linked table's rows are, as its catalog row tells it. Holds no
// password or user name: the connect string itself is not kept.
struct TableLink
{
    enum class Kind {
        Access, // another Access database (";DATABASE=…", "MS Access;…")
        Odbc,   // an ODBC data source (catalog type 4, or "ODBC;…")
        Other,  // a spreadsheet, text file, dBase table and the like ("Excel 8.0;…", "Text;…")
    };

    Kind kind = Kind::Access;
    QString name;        // the link's name in the file that holds it
    QString foreignName; // the table's name in the other file (the link's own name when not stored)
    QString path;        // Access and Other: the other file's (or folder's) path as stored
    QString kindName; // Other: the kind the connect string names ("Excel 8.0", "Text", "dBase IV")
    QString dataSource; // Odbc: the DSN, or the file name of a FILEDSN; empty when neither is given
};

// Reads a linked table's catalog object (type 4 or 6).
TableLink tableLinkOf(const CatalogObject &object);

// The value of `key` (any case) in a connect string ("Kind;KEY=value;…"),
// braces around a value taken away (a braced value may hold ";"). Empty when
// the key is missing.
QString connectValue(const QString &connect, const QString &key);

// The part of a stored path after its last "\" or "/".
QString linkedFileName(const QString &stored);

// Whether a stored path is a Windows one (a drive letter, a share "\\server",
// or any backslash), which never exists on this system as given.
bool isWindowsPath(const QString &stored);

// Where the file a link names was looked for, and where it was found.
struct LinkedFileSearch
{
    QString found;     // the path of the file, or empty when it is nowhere
    QString triedPath; // the stored path, made absolute, when it was tried as given
    QString folder;    // the folder looked in for the file's name, absolute, with a trailing "/"
    QString fileName;  // the name looked for there
};

// Looks for the file a link names from a file in `folder`: at the stored path
// when it is not a Windows one (a relative path counts from `folder`), else
// in `folder` under the stored file name, that name exactly first, then
// ignoring case, as Windows names are. Folders never count as the file.
// Paths are those of nativepath.h: names that are not UTF-8 are found too.
LinkedFileSearch locateLinkedFile(const QString &stored, const QString &folder);

// The folder holding `path`, absolute (a relative path counts from the
// current folder), with a trailing "/".
QString folderOfFile(const QString &path);

// The real path of an existing file (links and ".." resolved); empty when it
// cannot be worked out.
QString canonicalFilePath(const QString &path);

} // namespace quarrow
