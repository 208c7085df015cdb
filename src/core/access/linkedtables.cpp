#include "linkedtables.h"

#include "accesserror.h"
#include "cursor.h"
#include "database.h"
#include "tablelink.h"

#include <QStringList>

#include <set>

namespace quarrow {

// The tables passed on the way from the front-end's table to its rows.
struct LinkedTables::Chain
{
    QString name;             // the table's name in the front-end
    int links = 0;            // links followed so far
    QStringList files;        // the names of the files passed after the front-end
    QStringList steps;        // each table passed: its file's name and its own
    std::set<QString> passed; // each table passed: its file's real path and its name, lowercased

    // Records a table reached; false when the chain has passed it before.
    bool pass(const QString &fileKey, const QString &fileName, const QString &table)
    {
        steps << QStringLiteral("%1 \"%2\"").arg(fileName, table);
        return passed.insert(fileKey + QLatin1Char('\n') + table.toLower()).second;
    }

    // "The linked table "Orders"", and the files it was followed through.
    QString subject() const
    {
        QString text = QStringLiteral("The linked table \"%1\"").arg(name);
        if (!files.isEmpty())
            text += QStringLiteral(" (through %1)").arg(files.join(QStringLiteral(", ")));
        return text;
    }
};

LinkedTables::LinkedTables(const Database &frontEnd)
    : mFrontEnd(frontEnd), mFrontEndKey(canonicalFilePath(frontEnd.path()))
{
}

LinkedTables::~LinkedTables() = default;

std::unique_ptr<Cursor> LinkedTables::openTable(const QString &name)
{
    Chain chain;
    chain.name = name;
    const Database *database = &mFrontEnd;
    QString table = name;
    chain.pass(mFrontEndKey.isEmpty() ? mFrontEnd.path() : mFrontEndKey,
               linkedFileName(mFrontEnd.path()), table);
    for (;;) {
        const CatalogObject *object = database->findObject(table);
        if (!object || object->type == 1)
            break;
        if (chain.links == kMaxLinks)
            throw AccessError(AccessError::Kind::Unsupported,
                              QStringLiteral("%1 is linked on through more than %2 files.")
                                  .arg(chain.subject(), QString::number(kMaxLinks)));
        const TableLink link = tableLinkOf(*object);
        database = &linkTarget(chain, *database, link);
        table = link.foreignName;
        ++chain.links;
        const QString fileName = linkedFileName(database->path());
        chain.files << fileName;
        const QString key = database == &mFrontEnd && !mFrontEndKey.isEmpty()
                                ? mFrontEndKey
                                : canonicalFilePath(database->path());
        if (!chain.pass(key.isEmpty() ? database->path() : key, fileName, table))
            throw AccessError(AccessError::Kind::Unsupported,
                              QStringLiteral("The linked table \"%1\" is linked in a circle: %2.")
                                  .arg(chain.name, chain.steps.join(QStringLiteral(" → "))));
    }
    if (chain.links == 0)
        return database->openTable(table);
    try {
        return database->openTable(table);
    } catch (const AccessError &error) {
        if (error.kind() != AccessError::Kind::NoSuchTable)
            throw;
        throw AccessError(
            AccessError::Kind::NoSuchTable,
            QStringLiteral("%1 reads the table \"%2\" of %3, which has no such table.")
                .arg(chain.subject(), table, database->path()));
    }
}

// The file a link leads to, opened; throws when it is not an Access
// database's link or the file cannot be found or opened.
const Database &LinkedTables::linkTarget(const Chain &chain, const Database &from,
                                         const TableLink &link)
{
    const QString subject = chain.subject();
    auto unsupported = [&](const QString &what) {
        return AccessError(
            AccessError::Kind::Unsupported,
            QStringLiteral(
                "%1 is linked to %2; only tables linked to Access databases can be read.")
                .arg(subject, what));
    };
    if (link.kind == TableLink::Kind::Odbc)
        throw unsupported(link.dataSource.isEmpty()
                              ? QStringLiteral("an ODBC data source")
                              : QStringLiteral("the ODBC data source \"%1\"").arg(link.dataSource));
    if (link.kind == TableLink::Kind::Other)
        throw unsupported(QStringLiteral("\"%1\" in \"%2\", a source of the kind \"%3\"")
                              .arg(link.foreignName, linkedFileName(link.path), link.kindName));
    if (link.path.isEmpty())
        throw AccessError(
            AccessError::Kind::NotFound,
            QStringLiteral("%1 does not say which file holds its rows.").arg(subject));
    const LinkedFileSearch search = locateLinkedFile(link.path, folderOfFile(from.path()));
    if (search.found.isEmpty()) {
        QString where;
        if (search.triedPath.isEmpty())
            where = QStringLiteral("which is not in %1 (the link was made to %2)")
                        .arg(search.folder, link.path);
        else if (search.triedPath != search.folder + search.fileName)
            where = QStringLiteral("which is neither at %1 nor in %2")
                        .arg(search.triedPath, search.folder);
        else
            where = QStringLiteral("which is not in %1").arg(search.folder);
        throw AccessError(
            AccessError::Kind::NotFound,
            QStringLiteral("%1 has its rows in \"%2\", %3.").arg(subject, search.fileName, where));
    }
    try {
        return openFile(search.found);
    } catch (const AccessError &error) {
        throw AccessError(error.kind(),
                          QStringLiteral("%1 has its rows in %2, which cannot be opened: %3")
                              .arg(subject, search.found, error.description()));
    }
}

const Database &LinkedTables::openFile(const QString &path)
{
    QString key = canonicalFilePath(path);
    if (key.isEmpty())
        key = path;
    if (key == mFrontEndKey)
        return mFrontEnd;
    if (const auto open = mFiles.find(key); open != mFiles.end())
        return *open->second;
    if (const auto failed = mFailedFiles.find(key); failed != mFailedFiles.end())
        std::rethrow_exception(failed->second);
    try {
        return *(mFiles[key] = Database::open(path, mFrontEnd.options()));
    } catch (...) {
        mFiles.erase(key);
        mFailedFiles[key] = std::current_exception();
        throw;
    }
}

} // namespace quarrow
