#pragma once

#include <QString>

#include <exception>
#include <map>
#include <memory>

namespace quarrow {

class Cursor;
class Database;
struct TableLink;

// The tables of one front-end database, linked ones followed to the files
// that hold their rows (a split database: queries in the front-end, tables
// in a back-end beside it).
//
// A linked table's back-end is looked for at the path the link stores when
// that is not a Windows path (a relative one counts from the linking file's
// folder), else in the linking file's own folder under the stored file name,
// exactly and then ignoring case (see locateLinkedFile()). Its table
// (ForeignName) is read from there; a table that is linked on again in the
// back-end is followed from the back-end's folder, up to kMaxLinks links.
// Each file is opened once per LinkedTables (read-only, with the
// front-end's OpenOptions); a link back to the front-end reads the front-end
// itself.
//
// Failures are AccessErrors that begin "The linked table "<name>"" and name
// the files by path or file name only, never the connect string, so a
// password or user name stored with a link never shows:
//  - NotFound: the back-end is not where it was looked for (the message
//    names the folder and the file name, and the stored path);
//  - Unsupported: a link to another kind of source (spreadsheet, text,
//    dBase, ODBC: the kind, and the file name or DSN), a chain of links that
//    leads back to a table already passed, or one longer than kMaxLinks;
//  - the reader's own kind (Damaged, NotAccess, Password, …) for a back-end
//    that cannot be opened, and NoSuchTable for one without the table.
//
// One LinkedTables is used by one thread at a time; it must not outlive the
// front-end, and the cursors it gives must not outlive it.
class LinkedTables
{
public:
    static constexpr int kMaxLinks = 16;

    explicit LinkedTables(const Database &frontEnd);
    ~LinkedTables();
    LinkedTables(const LinkedTables &) = delete;
    LinkedTables &operator=(const LinkedTables &) = delete;

    // A cursor over the front-end's table `name` (any case), as
    // Database::openTable gives it for a local table; for a linked table, a
    // cursor over its table in the file that holds the rows (its field
    // names are that table's, its tableName() the name there).
    std::unique_ptr<Cursor> openTable(const QString &name);

private:
    struct Chain;

    const Database &linkTarget(const Chain &chain, const Database &from, const TableLink &link);
    const Database &openFile(const QString &path);

    const Database &mFrontEnd;
    QString mFrontEndKey;                                // its real path, when it is a file
    std::map<QString, std::unique_ptr<Database>> mFiles; // by real path
    std::map<QString, std::exception_ptr> mFailedFiles;  // by real path: why it could not be opened
};

} // namespace quarrow
