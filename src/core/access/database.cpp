#include "database.h"

#include "accesserror.h"
#include "cursor.h"
#include "pagefile.h"
#include "properties.h"
#include "protection.h"

#include <algorithm>
#include <optional>

namespace quarrow {

namespace {

constexpr uint32_t kCatalogPage = 2;
constexpr uint32_t kJetSystemFlag = 0x80000000;
constexpr uint32_t kAccessSystemFlag = 0x2;

QString tableType(const CatalogObject &object)
{
    switch (object.type) {
    case 1:
        if (object.flags & kJetSystemFlag)
            return QStringLiteral("SYSTEM TABLE");
        if (object.flags & kAccessSystemFlag)
            return QStringLiteral("ACCESS TABLE");
        return QStringLiteral("TABLE");
    case 4: return QStringLiteral("PASS-THROUGH");
    case 6: return QStringLiteral("LINK");
    default: return QString();
    }
}

int fieldIndex(const Cursor &cursor, const QString &name)
{
    for (int i = 0; i < cursor.fieldCount(); ++i)
        if (cursor.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Parses "Select * from [name]" as the provider does; returns the name.
QString tableNameOf(const QString &sql, const QString &path)
{
    auto syntaxError = [&](const QString &what) {
        return AccessError(AccessError::Kind::Syntax,
                           QStringLiteral("%1 in \"%2\" (database \"%3\").").arg(what, sql, path));
    };
    QStringView rest = QStringView(sql).trimmed();
    auto keyword = [&](QLatin1String word) {
        if (!rest.startsWith(word, Qt::CaseInsensitive))
            return false;
        rest = rest.mid(word.size()).trimmed();
        return true;
    };
    if (!keyword(QLatin1String("select")) || !keyword(QLatin1String("*")) || !keyword(QLatin1String("from")))
        throw syntaxError(QStringLiteral("Syntax error: only \"Select * from [table]\" is understood"));
    QString name;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            throw syntaxError(QStringLiteral("Syntax error in FROM clause"));
        name = rest.mid(1, close - 1).toString();
        rest = rest.mid(close + 1).trimmed();
    } else {
        qsizetype end = 0;
        while (end < rest.size() && !rest.at(end).isSpace() && rest.at(end) != QLatin1Char(';'))
            ++end;
        name = rest.left(end).toString();
        rest = rest.mid(end).trimmed();
    }
    if (rest.startsWith(QLatin1Char(';')))
        rest = rest.mid(1).trimmed();
    if (!rest.isEmpty() || name.isEmpty())
        throw syntaxError(QStringLiteral("Syntax error in FROM clause"));
    return name;
}

} // namespace

std::unique_ptr<Database> Database::open(const QString &path, const OpenOptions &options)
{
    return std::unique_ptr<Database>(new Database(PageFile::openPath(path), options));
}

std::unique_ptr<Database> Database::openBytes(QByteArray bytes, const QString &name, const OpenOptions &options)
{
    return std::unique_ptr<Database>(new Database(PageFile::fromBytes(std::move(bytes), name), options));
}

Database::Database(std::unique_ptr<PageFile> file, const OpenOptions &options)
    : mFile(std::move(file)), mOptions(options)
{
    mHeader = FileHeader::read(*mFile);
    mFile->setPageSize(mHeader.pageSize);
    const uint16_t codePage = options.jet3CodePage ? options.jet3CodePage : mHeader.codePage;
    unlockPages(*mFile, mHeader, options.passwords, codePage);
    mHeader.checkLength(*mFile);
    mCodec = std::make_unique<TextCodec>(mHeader.isJet3(), codePage);
    readCatalog();
    buildTablesRowset();
}

Database::~Database() = default;

const QString &Database::path() const
{
    return mFile->path();
}

void Database::readCatalog()
{
    const QString what = QStringLiteral("the catalog (MSysObjects)");
    TableDef def = TableDef::read(*mFile, isJet3(), *mCodec, kCatalogPage, what);
    auto cursor = std::make_unique<Cursor>(*this, std::move(def), QStringLiteral("MSysObjects"));
    // A broken first row is passed over like any other broken row.
    std::optional<AccessError> firstDamage = cursor->firstRowFailure();
    const int id = fieldIndex(*cursor, QStringLiteral("Id"));
    const int name = fieldIndex(*cursor, QStringLiteral("Name"));
    const int type = fieldIndex(*cursor, QStringLiteral("Type"));
    if (id < 0 || name < 0 || type < 0)
        throw AccessError::damaged(path(), QStringLiteral("the catalog lacks its Id, Name or Type column"));
    // A broken catalog row costs that object only: the walk goes on, since
    // each failure has already moved the cursor past the row.
    while (!cursor->eof()) {
        try {
            readCatalogRow(*cursor);
        } catch (const AccessError &error) {
            if (error.kind() != AccessError::Kind::Damaged)
                throw;
            if (!firstDamage)
                firstDamage = error;
        }
        try {
            cursor->moveNext();
        } catch (const AccessError &error) {
            if (error.kind() != AccessError::Kind::Damaged)
                throw;
            if (!firstDamage)
                firstDamage = error;
        }
    }
    if (mObjects.empty() && firstDamage)
        throw *firstDamage;
}

void Database::readCatalogRow(Cursor &cursor)
{
    if (!cursor.hasRow())
        return;
    const int id = fieldIndex(cursor, QStringLiteral("Id"));
    const int parentId = fieldIndex(cursor, QStringLiteral("ParentId"));
    const int name = fieldIndex(cursor, QStringLiteral("Name"));
    const int type = fieldIndex(cursor, QStringLiteral("Type"));
    const int flags = fieldIndex(cursor, QStringLiteral("Flags"));
    if (cursor.isNull(id) || cursor.isNull(name) || cursor.isNull(type))
        return;
    CatalogObject object;
    object.id = uint32_t(cursor.text(id).toLongLong());
    if (parentId >= 0 && !cursor.isNull(parentId))
        object.parentId = uint32_t(cursor.text(parentId).toLongLong());
    object.name = cursor.text(name).toString();
    object.type = cursor.text(type).toInt();
    if (flags >= 0 && !cursor.isNull(flags))
        object.flags = uint32_t(cursor.text(flags).toLongLong());
    if (object.type == 4 || object.type == 6)
        readLinkColumns(cursor, object);
    mObjects.push_back(std::move(object));
}

void Database::readLinkColumns(Cursor &cursor, CatalogObject &object) const
{
    const std::pair<const char *, QString *> columns[] = {
        {"Database", &object.database}, {"ForeignName", &object.foreignName}, {"Connect", &object.connect}};
    for (const auto &[name, value] : columns) {
        const int field = fieldIndex(cursor, QLatin1String(name));
        // A broken memo costs the link its target, not the catalog its table:
        // opening the link then fails and says which file it lacks.
        try {
            if (field >= 0 && !cursor.isNull(field))
                *value = cursor.text(field).toString();
        } catch (const AccessError &error) {
            if (error.kind() != AccessError::Kind::Damaged)
                throw;
        }
    }
}

void Database::buildTablesRowset()
{
    for (const CatalogObject &object : mObjects) {
        QString type = tableType(object);
        if (!type.isEmpty())
            mTables.push_back(TableEntry{object.name, std::move(type)});
    }
    std::stable_sort(mTables.begin(), mTables.end(), [](const TableEntry &a, const TableEntry &b) {
        if (a.type != b.type)
            return a.type < b.type;
        const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
}

const CatalogObject *Database::findObject(const QString &name) const
{
    for (const CatalogObject &object : mObjects)
        if (!tableType(object).isEmpty() && object.name.compare(name, Qt::CaseInsensitive) == 0)
            return &object;
    return nullptr;
}

const CatalogObject *Database::findObjectById(uint32_t id) const
{
    for (const CatalogObject &object : mObjects)
        if (object.id == id && object.type == 1)
            return &object;
    return nullptr;
}

std::unique_ptr<Cursor> Database::openRecordset(const QString &sql) const
{
    return openTable(tableNameOf(sql, path()));
}

std::unique_ptr<Cursor> Database::openTable(const QString &name) const
{
    const CatalogObject *object = findObject(name);
    if (!object)
        throw AccessError(AccessError::Kind::NoSuchTable,
                          QStringLiteral("The database \"%1\" has no table named \"%2\".").arg(path(), name));
    return openObject(*object);
}

std::unique_ptr<Cursor> Database::openObject(const CatalogObject &object) const
{
    if (object.type != 1)
        throw AccessError(AccessError::Kind::Unsupported,
                          QStringLiteral("\"%1\" in \"%2\" is a linked table; its rows are not in this file.")
                              .arg(object.name, path()));
    const QString what = QStringLiteral("table \"%1\"").arg(object.name);
    TableDef def = TableDef::read(*mFile, isJet3(), *mCodec, object.id & 0x00FFFFFF, what);
    if (std::any_of(def.columns.begin(), def.columns.end(), [](const Column &c) { return c.isCalculated(); }))
        applyResultTypes(object, def);
    auto cursor = std::make_unique<Cursor>(*this, std::move(def), object.name);
    if (cursor->firstRowFailure())
        throw *cursor->firstRowFailure();
    return cursor;
}

void Database::applyResultTypes(const CatalogObject &object, TableDef &def) const
{
    std::vector<uint8_t> blob;
    try {
        TableDef catalog = TableDef::read(*mFile, isJet3(), *mCodec, kCatalogPage, QStringLiteral("the catalog"));
        Cursor cursor(*this, std::move(catalog), QStringLiteral("MSysObjects"));
        const int id = fieldIndex(cursor, QStringLiteral("Id"));
        const int properties = fieldIndex(cursor, QStringLiteral("LvProp"));
        if (id < 0 || properties < 0)
            return;
        for (; !cursor.eof(); cursor.moveNext()) {
            if (cursor.hasRow() && !cursor.isNull(id) && uint32_t(cursor.text(id).toLongLong()) == object.id) {
                cursor.bytes(properties, blob);
                break;
            }
        }
    } catch (const AccessError &) {
        // Without the properties the stored data still tells most types.
        return;
    }
    const auto types = calculatedResultTypes(blob.data(), blob.size());
    for (Column &column : def.columns) {
        const auto found = types.find(column.name.toLower());
        if (column.isCalculated() && found != types.end())
            column.resultType = found->second;
    }
}

const std::unordered_map<int32_t, QString> &Database::complexValues(uint32_t complexId) const
{
    auto found = mComplexValues.find(complexId);
    if (found != mComplexValues.end())
        return found->second;
    // Entered empty first: a damaged file whose value table refers back to
    // the same column then finds no values instead of recursing forever.
    mComplexValues.emplace(complexId, std::unordered_map<int32_t, QString>());
    std::unordered_map<int32_t, QString> values;
    try {
        values = loadComplexValues(complexId);
    } catch (...) {
        mComplexValues.erase(complexId);
        throw;
    }
    found = mComplexValues.find(complexId);
    found->second = std::move(values);
    return found->second;
}

std::unordered_map<int32_t, QString> Database::loadComplexValues(uint32_t complexId) const
{
    std::unordered_map<int32_t, QString> values;
    if (!findObject(QStringLiteral("MSysComplexColumns")))
        return values;
    auto columns = openTable(QStringLiteral("MSysComplexColumns"));
    const int idField = fieldIndex(*columns, QStringLiteral("ComplexID"));
    const int flatField = fieldIndex(*columns, QStringLiteral("FlatTableID"));
    const int nameField = fieldIndex(*columns, QStringLiteral("ColumnName"));
    if (idField < 0 || flatField < 0 || nameField < 0)
        return values;
    uint32_t flatTable = 0;
    QString columnName;
    for (; !columns->eof(); columns->moveNext()) {
        if (!columns->isNull(idField) && uint32_t(columns->text(idField).toLongLong()) == complexId) {
            flatTable = uint32_t(columns->text(flatField).toLongLong());
            columnName = columns->text(nameField).toString();
            break;
        }
    }
    const CatalogObject *flat = findObjectById(flatTable);
    if (!flat)
        return values;
    auto rows = openObject(*flat);
    // The key column is "_" + the column's name when the value table was
    // made; a renamed column keeps the old name there.
    int keyField = fieldIndex(*rows, QStringLiteral("_") + columnName);
    for (int i = 0; keyField < 0 && i < rows->fieldCount(); ++i)
        if (rows->fieldName(i).startsWith(QLatin1Char('_')))
            keyField = i;
    int valueField = fieldIndex(*rows, QStringLiteral("FileName"));
    if (valueField < 0)
        valueField = fieldIndex(*rows, QStringLiteral("Value"));
    for (int i = 0; valueField < 0 && i < rows->fieldCount(); ++i)
        if (i != keyField && !rows->fieldName(i).startsWith(QLatin1Char('_')))
            valueField = i;
    if (keyField < 0 || valueField < 0)
        return values;
    for (; !rows->eof(); rows->moveNext()) {
        if (rows->isNull(keyField) || rows->isNull(valueField))
            continue;
        QString &joined = values[int32_t(rows->text(keyField).toLongLong())];
        if (!joined.isEmpty())
            joined += QLatin1String(", ");
        joined += rows->text(valueField);
    }
    return values;
}

} // namespace quarrow
