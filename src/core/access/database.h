#pragma once

#include "fileheader.h"
#include "secrettext.h"
#include "tabledef.h"
#include "textcodec.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace quarrow {

class Cursor;
class PageFile;

// One row of the tables rowset.
struct TableEntry
{
    QString name;
    // "TABLE", "SYSTEM TABLE", "ACCESS TABLE", "LINK" or "PASS-THROUGH".
    QString type;
};

// One object of the catalog (MSysObjects): tables, queries, forms, ...
struct CatalogObject
{
    uint32_t id = 0;
    uint32_t parentId = 0;
    QString name;
    int type = 0;       // 1 table, 4 ODBC link, 5 query, 6 link, negative for Access objects
    uint32_t flags = 0;
    // Links only (types 4 and 6), as stored: the other file's path as the
    // link was made (a Windows path, usually), the table's name there, and
    // the connect string (";DATABASE=…", "Excel 8.0;…", "ODBC;DSN=…"). The
    // connect string may hold a password: never show it.
    QString database;
    QString foreignName;
    QString connect;
};

struct OpenOptions
{
    // The code page of Jet 3 text; 0 takes the one the file's header names.
    // Jet 3 files do not always tell the truth about it.
    uint16_t jet3CodePage = 0;
    // The passwords to try, in order, on a file protected by a database
    // password or encrypted with one; the first that fits opens it. A file
    // that is not protected ignores them.
    std::vector<SecretText> passwords;
};

// An open Access database file (Jet 3, Jet 4, ACE 12 to 17), read-only.
// Mirrors the few provider operations the search uses: the tables rowset and
// read-only cursors over "Select * from [name]".
//
// Every failure is an AccessError (a RuntimeError) whose description names
// the file and the cause. One Database is used by one thread at a time; its
// cursors must not outlive it.
class Database
{
public:
    // Opens the file read-only (never locked, never written). A file
    // protected by a database password, or encrypted, opens with the first
    // of options.passwords that fits (see unlockPages()). Throws an
    // AccessError: NotFound, Unreadable, NotAccess, Damaged, Password or
    // Encrypted (no password given, or none fits; Encrypted also for a
    // scheme the reader does not support).
    static std::unique_ptr<Database> open(const QString &path, const OpenOptions &options = {});
    // The same over bytes in memory; `name` stands for the file in failures.
    static std::unique_ptr<Database> openBytes(QByteArray bytes, const QString &name,
                                               const OpenOptions &options = {});
    ~Database();

    const QString &path() const;
    // The options the file was opened with; files it links to open with them too.
    const OpenOptions &options() const { return mOptions; }
    int version() const { return mHeader.version; }
    bool isJet3() const { return mHeader.isJet3(); }

    // The tables rowset: tables, system tables and linked tables, ordered by
    // type, then name, as the provider lists them.
    const std::vector<TableEntry> &tables() const { return mTables; }
    // Every catalog object, in stored order.
    const std::vector<CatalogObject> &objects() const { return mObjects; }
    // The catalog object of a table of the tables rowset (a linked one too),
    // by name (any case); null when there is none.
    const CatalogObject *findObject(const QString &name) const;

    // A read-only cursor for "Select * from [" + name + "]". A name holding
    // "]" breaks that text and fails with a Syntax error, as with the
    // provider. Throws NoSuchTable, Unsupported (a linked table has no rows
    // here) or Damaged.
    std::unique_ptr<Cursor> openRecordset(const QString &sql) const;
    // A cursor over one table of the tables rowset, by name (any case).
    std::unique_ptr<Cursor> openTable(const QString &name) const;

    // For cursors: the values of a complex column (attachments' file names
    // or multi-value values), by key, each joined by ", ".
    const std::unordered_map<int32_t, QString> &complexValues(uint32_t complexId) const;

    const PageFile &file() const { return *mFile; }
    const TextCodec &codec() const { return *mCodec; }

private:
    Database(std::unique_ptr<PageFile> file, const OpenOptions &options);

    void readCatalog();
    void readCatalogRow(Cursor &cursor);
    void buildTablesRowset();
    void readLinkColumns(Cursor &cursor, CatalogObject &object) const;
    const CatalogObject *findObjectById(uint32_t id) const;
    std::unique_ptr<Cursor> openObject(const CatalogObject &object) const;
    std::unordered_map<int32_t, QString> loadComplexValues(uint32_t complexId) const;
    void applyResultTypes(const CatalogObject &object, TableDef &def) const;

    std::unique_ptr<PageFile> mFile;
    OpenOptions mOptions;
    FileHeader mHeader;
    std::unique_ptr<TextCodec> mCodec;
    std::vector<CatalogObject> mObjects;
    std::vector<TableEntry> mTables;
    mutable std::map<uint32_t, std::unordered_map<int32_t, QString>> mComplexValues;
};

} // namespace quarrow
