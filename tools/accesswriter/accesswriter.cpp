#include "accesswriter.h"

#include "bytes.h"
#include "complexcolumns.h"
#include "pagestore.h"
#include "querywriter.h"
#include "rc4.h"
#include "tablewriter.h"
#include "usagemapwriter.h"
#include "valueencoding.h"
#include "vbaproject.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>

namespace quarrow {

namespace {

constexpr qint32 kTablesContainer = 0x0F000001;
constexpr qint32 kDatabasesContainer = 0x0F000002;
constexpr qint32 kRelationshipsContainer = 0x0F000003;
constexpr qint32 kRootContainer = 0x0F000000;
constexpr qint32 kMSysDb = 0x10000000;
constexpr quint32 kJetSystemFlags = 0x80000000u;
constexpr int kFirstQueryId = 0x100;
constexpr int kFirstObjectId = 0x4000;

enum ObjectType : qint64 {
    TableType = 1,
    DatabaseType = 2,
    ContainerType = 3,
    OdbcLinkType = 4,
    QueryType = 5,
    LinkType = 6,
    RelationshipType = 8,
    FormType = -32768,
    MacroType = -32766,
    ReportType = -32764,
    ModuleType = -32761,
    DocumentType = -32757
};

qint32 highId(int counter)
{
    return qint32(0x80000000u | quint32(counter));
}

TableDesign systemTable(const char *name, std::vector<ColumnDesign> columns)
{
    TableDesign t;
    t.name = QLatin1String(name);
    t.columns = std::move(columns);
    return t;
}

TableDesign msysObjects()
{
    return systemTable(
        "MSysObjects",
        {column("Id", ColumnType::Long), column("ParentId", ColumnType::Long),
         column("Name", ColumnType::Text), column("Type", ColumnType::Integer),
         column("DateCreate", ColumnType::DateTime), column("DateUpdate", ColumnType::DateTime),
         column("Owner", ColumnType::Binary, 510), column("Flags", ColumnType::Long),
         column("Database", ColumnType::Memo), column("Connect", ColumnType::Memo),
         column("ForeignName", ColumnType::Text), column("RmtInfoShort", ColumnType::Binary, 510),
         column("RmtInfoLong", ColumnType::Ole), column("Lv", ColumnType::Ole),
         column("LvProp", ColumnType::Ole), column("LvModule", ColumnType::Ole),
         column("LvExtra", ColumnType::Ole)});
}

TableDesign msysAces()
{
    return systemTable(
        "MSysACEs", {column("ObjectId", ColumnType::Long), column("SID", ColumnType::Binary, 510),
                     column("ACM", ColumnType::Long), column("FInheritable", ColumnType::Boolean)});
}

TableDesign msysRelationships()
{
    return systemTable("MSysRelationships",
                       {column("ccolumn", ColumnType::Long), column("grbit", ColumnType::Long),
                        column("icolumn", ColumnType::Long),
                        column("szColumn", ColumnType::Text, 64),
                        column("szObject", ColumnType::Text, 64),
                        column("szReferencedColumn", ColumnType::Text, 64),
                        column("szReferencedObject", ColumnType::Text, 64),
                        column("szRelationship", ColumnType::Text, 64)});
}

TableDesign msysAccessObjects()
{
    TableDesign t = systemTable("MSysAccessObjects", {column("Data", ColumnType::AccessObjectsData),
                                                    column("ID", ColumnType::Long)});
    t.columns[1].variableLength = true; // as Access stores it
    t.flags = 0x2;
    return t;
}

TableDesign msysAccessStorage()
{
    TableDesign t =
        systemTable("MSysAccessStorage",
                    {column("Id", ColumnType::Long), column("Name", ColumnType::Text, 128),
                     column("ParentId", ColumnType::Long), column("Type", ColumnType::Long),
                     column("DateCreate", ColumnType::DateTime),
                     column("DateUpdate", ColumnType::DateTime), column("Lv", ColumnType::Ole)});
    t.columns[0].autoNumber = true;
    t.flags = 0xA;
    return t;
}

// One MSysObjects row. Unset texts and blobs stay NULL.
Row catalogRow(qint32 id, qint32 parent, const QString &name, qint64 type, quint32 flags,
               DateTimeValue date)
{
    Row row(17);
    row[0] = qint64(id);
    row[1] = qint64(parent);
    row[2] = name;
    row[3] = type;
    row[4] = date;
    row[5] = date;
    row[7] = qint64(qint32(flags));
    return row;
}

quint32 tableFlags(const TableDesign &t)
{
    if (t.flags)
        return *t.flags;
    return (t.hidden ? 0x8u : 0u) | (t.accessSystem ? 0x2u : 0u);
}

class Builder
{
public:
    Builder(const DatabaseDesign &design)
        : mDesign(design), mJet3(design.format == AccessFormat::Jet3), mStore(mJet3)
    {
    }
    // Lays out every page; false with `error` set when the design is refused.
    bool assemble(QString *error);
    QByteArray image() const;
    bool writeTo(QIODevice &device) const;

private:
    QString validate() const;
    QString planTables();
    QString writeTables();
    std::vector<Row> catalogRows() const;
    std::vector<Row> storageRows(QString *error) const;
    std::vector<Row> complexColumnRows() const;
    std::vector<Row> relationshipRows() const;
    std::vector<Row> accessObjectsRows(QString *error) const;
    std::vector<Row> allQueryRows(QString *error) const;
    void writeGlobalMap();
    void writeHeader();
    void encodePages();

    const DatabaseDesign &mDesign;
    bool mJet3;
    PageStore mStore;
    std::deque<TableDesign> mSystemDesigns;
    ComplexPlan mComplex;
    int mStorageIndex = -1;       // writer index of MSysAccessStorage
    int mModules97Index = -1;     // writer index of MSysModules2 (Jet 3)
    int mAccessObjectsIndex = -1; // writer index of MSysAccessObjects (Access 2000 format)
    std::vector<Row> mAccessObjects;
    std::vector<Row> mModules97;
    int mComplexIndex = -1; // writer index of MSysComplexColumns
    size_t mUserBegin = 0;  // writer index of the first user table
    size_t mFlatBegin = 0;  // writer index of the first flat attachment table
    // Writers in the order: MSysObjects, MSysACEs, MSysQueries, MSysRelationships,
    // MSysAccessStorage (not in Jet 3), then the user tables.
    std::vector<std::unique_ptr<TableWriter>> mWriters;
};

QString Builder::validate() const
{
    const bool jet = mDesign.format == AccessFormat::Jet4 || mJet3;
    if (!jet && (!mDesign.password.isEmpty() || mDesign.encodingKey))
        return QStringLiteral("a password or page encoding needs the Jet 3 or Jet 4 format (ACE "
                              "protects files by encryption)");
    const bool classModule =
        std::any_of(mDesign.modules.begin(), mDesign.modules.end(),
                    [](const ModuleDesign &m) { return m.kind == ModuleDesign::Kind::Class; });
    if (mJet3 && classModule)
        return QStringLiteral("class modules are not written for Jet 3 (Access 97)");
    if (mDesign.password.size() > 20)
        return QStringLiteral("the database password has more than 20 characters");
    QSet<QString> names = {QStringLiteral("msysobjects"), QStringLiteral("msysaces"),
                           QStringLiteral("msysqueries"), QStringLiteral("msysrelationships"),
                           QStringLiteral("msysaccessstorage")};
    auto claim = [&](const QString &name) -> QString {
        if (name.isEmpty())
            return QStringLiteral("an object has no name");
        if (names.contains(name.toLower()))
            return QStringLiteral("the name '%1' is used twice").arg(name);
        names.insert(name.toLower());
        return {};
    };
    for (const TableDesign &t : mDesign.tables)
        if (QString e = claim(t.name); !e.isEmpty())
            return e;
    for (const LinkedTableDesign &t : mDesign.linkedTables)
        if (QString e = claim(t.name); !e.isEmpty())
            return e;
    for (const QueryDesign &q : mDesign.queries)
        if (QString e = claim(q.name); !e.isEmpty())
            return e;
    for (const RelationshipDesign &r : mDesign.relationships)
        if (r.name.isEmpty() || r.columns.isEmpty() ||
            r.columns.size() != r.referencedColumns.size())
            return QStringLiteral("relationship '%1' needs a name and matching column lists")
                .arg(r.name);
    return {};
}

QString Builder::planTables()
{
    for (int i = 0; i < 2; ++i)
        mStore.allocate(); // pages 0 and 1, filled at the end
    for (quint32 page = 2; page <= 5; ++page)
        mStore.allocate();
    QString error;
    mComplex = planComplexColumns(mDesign.tables, &error);
    if (!error.isEmpty())
        return error;
    mSystemDesigns.push_back(msysObjects());
    mSystemDesigns.push_back(msysAces());
    TableDesign queries = systemTable("MSysQueries", msysQueriesColumns());
    if (mJet3)
        queries.columns.pop_back(); // Jet 3 has no LvExtra
    mSystemDesigns.push_back(queries);
    mSystemDesigns.push_back(msysRelationships());
    if (mDesign.access2000Vba && mDesign.format == AccessFormat::Jet4) {
        mAccessObjects = accessObjectsRows(&error);
        if (!error.isEmpty())
            return error;
        mAccessObjectsIndex = int(mSystemDesigns.size());
        mSystemDesigns.push_back(msysAccessObjects());
    } else if (!mJet3) {
        mStorageIndex = int(mSystemDesigns.size());
        mSystemDesigns.push_back(msysAccessStorage());
    } else {
        mModules97 = msysModules2Rows(mDesign, &error);
        if (!error.isEmpty())
            return error;
        if (!mModules97.empty()) {
            // Access 97 keeps the VBA project in MSysModules2 (MSysModules stays empty).
            TableDesign empty = systemTable("MSysModules", msysModules2Columns());
            empty.flags = 0x2;
            mSystemDesigns.push_back(empty);
            mModules97Index = int(mSystemDesigns.size());
            TableDesign modules = systemTable("MSysModules2", msysModules2Columns());
            modules.flags = 0x2;
            mSystemDesigns.push_back(modules);
        }
    }
    if (mComplex.any()) {
        mComplexIndex = int(mSystemDesigns.size());
        mSystemDesigns.push_back(msysComplexColumnsTable());
        mSystemDesigns.push_back(attachmentTemplateTable());
    }
    for (TableDesign &t : mSystemDesigns)
        for (ColumnDesign &c : t.columns)
            if (mJet3 && c.type == ColumnType::Binary)
                c.size = 255;
    for (size_t i = 0; i < mSystemDesigns.size(); ++i)
        mWriters.push_back(std::make_unique<TableWriter>(mStore, mSystemDesigns[i], mDesign.format,
                                                         i < 4, mDesign.codePage));
    mUserBegin = mWriters.size();
    for (const TableDesign *t : mComplex.tables)
        mWriters.push_back(
            std::make_unique<TableWriter>(mStore, *t, mDesign.format, false, mDesign.codePage));
    mFlatBegin = mWriters.size();
    for (const TableDesign &t : mComplex.flatTables)
        mWriters.push_back(
            std::make_unique<TableWriter>(mStore, t, mDesign.format, false, mDesign.codePage));
    for (const auto &writer : mWriters)
        if (QString e = writer->validate(); !e.isEmpty())
            return e;
    for (size_t i = 0; i < mWriters.size(); ++i)
        mWriters[i]->reserveDefinition(i < 4 ? std::optional<quint32>(quint32(i + 2))
                                             : std::nullopt);
    std::map<size_t, std::vector<quint32>> complexIds;
    for (const ComplexPlan::Column &c : mComplex.columns) {
        std::vector<quint32> &ids = complexIds[c.table];
        ids.resize(mDesign.tables[c.table].columns.size());
        ids[c.column] = c.complexId;
    }
    for (auto &[table, ids] : complexIds)
        mWriters[mUserBegin + table]->setComplexIds(ids);
    return {};
}

// MSysAccessObjects: row ID 0 holds 5 and the compound file's length, rows
// 1..n hold the compound file in 3992-byte pieces.
std::vector<Row> Builder::accessObjectsRows(QString *error) const
{
    const QByteArray file = accessObjectsCompoundFile(mDesign, error);
    if (!error->isEmpty())
        return {};
    QByteArray header(3992, '\0');
    bytes::put32(header.data(), 5);
    bytes::put32(header.data() + 4, quint32(file.size()));
    std::vector<Row> rows = {{header, qint64(0)}};
    for (qsizetype at = 0; at < file.size(); at += 3992)
        rows.push_back({file.mid(at, 3992), qint64(at / 3992 + 1)});
    return rows;
}

// One MSysRelationships row per column pair: ccolumn (pairs in the
// relationship), grbit, icolumn (this pair's position), then the names.
std::vector<Row> Builder::relationshipRows() const
{
    std::vector<Row> rows;
    for (const RelationshipDesign &r : mDesign.relationships) {
        const qsizetype pairs = std::min(r.columns.size(), r.referencedColumns.size());
        for (qsizetype i = 0; i < pairs; ++i)
            rows.push_back({qint64(pairs), qint64(r.flags), qint64(i), r.columns[i], r.table,
                            r.referencedColumns[i], r.referencedTable, r.name});
    }
    return rows;
}

// One MSysComplexColumns row per attachment column, naming the template,
// the owning table and the flat table by their catalog ids (TDEF pages).
std::vector<Row> Builder::complexColumnRows() const
{
    std::vector<Row> rows;
    if (mComplexIndex < 0)
        return rows;
    const qint64 templateId = mWriters[size_t(mComplexIndex) + 1]->definitionPage();
    for (const ComplexPlan::Column &c : mComplex.columns)
        rows.push_back({mDesign.tables[c.table].columns[c.column].name, qint64(c.complexId),
                        templateId, qint64(mWriters[mUserBegin + c.table]->definitionPage()),
                        qint64(mWriters[mFlatBegin + c.flat]->definitionPage())});
    return rows;
}

std::vector<Row> Builder::storageRows(QString *error) const
{
    std::vector<Row> rows;
    for (const StorageNode &node : accessStorageNodes(mDesign, error)) {
        Row row(7);
        row[0] = qint64(node.id);
        row[1] = node.name;
        row[2] = qint64(node.parentId);
        row[3] = qint64(node.stream ? 2 : 1);
        row[4] = mDesign.created;
        row[5] = mDesign.created;
        if (node.stream && !node.data.isEmpty())
            row[6] = node.data;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Row> Builder::allQueryRows(QString *error) const
{
    std::vector<Row> rows;
    for (size_t i = 0; i < mDesign.queries.size(); ++i) {
        std::vector<Row> part = queryRows(mDesign.queries[i], queryObjectId(int(i)), error);
        if (mJet3)
            for (Row &row : part)
                row.pop_back(); // LvExtra
        rows.insert(rows.end(), std::make_move_iterator(part.begin()),
                    std::make_move_iterator(part.end()));
    }
    return rows;
}

std::vector<Row> Builder::catalogRows() const
{
    const DateTimeValue d = mDesign.created;
    std::vector<Row> rows;
    rows.push_back(catalogRow(kTablesContainer, kRootContainer, QStringLiteral("Tables"),
                              ContainerType, kJetSystemFlags, d));
    rows.push_back(catalogRow(kDatabasesContainer, kRootContainer, QStringLiteral("Databases"),
                              ContainerType, kJetSystemFlags, d));
    rows.push_back(catalogRow(kRelationshipsContainer, kRootContainer,
                              QStringLiteral("Relationships"), ContainerType, kJetSystemFlags, d));
    const char *containers[] = {"Forms",   "Reports", "Scripts",
                                "Modules", "SysRel",  "DataAccessPages"};
    for (int i = 0; i < 6; ++i)
        rows.push_back(catalogRow(highId(i + 1), kRootContainer, QLatin1String(containers[i]),
                                  ContainerType, 0, d));
    rows.push_back(
        catalogRow(kMSysDb, kDatabasesContainer, QStringLiteral("MSysDb"), DatabaseType, 0, d));
    rows.push_back(catalogRow(highId(7), kDatabasesContainer, QStringLiteral("SummaryInfo"),
                              DocumentType, 0, d));
    rows.push_back(catalogRow(highId(8), kDatabasesContainer, QStringLiteral("UserDefined"),
                              DocumentType, 0, d));
    for (size_t i = 0; i < mWriters.size(); ++i) {
        const TableDesign &t = mWriters[i]->design();
        const quint32 flags = i < 4 ? kJetSystemFlags : tableFlags(t);
        rows.push_back(catalogRow(qint32(mWriters[i]->definitionPage()), kTablesContainer, t.name,
                                  TableType, flags, d));
    }
    for (size_t i = 0; i < mDesign.queries.size(); ++i) {
        const QueryDesign &q = mDesign.queries[i];
        rows.push_back(catalogRow(queryObjectId(int(i)), kTablesContainer, q.name, QueryType,
                                  queryObjectFlags(q), d));
    }
    int next = kFirstObjectId;
    for (const LinkedTableDesign &l : mDesign.linkedTables) {
        const bool odbc = l.connect.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive);
        Row row = catalogRow(highId(next++), kTablesContainer, l.name,
                             odbc ? OdbcLinkType : LinkType, 0, d);
        if (!l.connect.isEmpty())
            row[9] = l.connect;
        if (!odbc)
            row[8] = l.database;
        row[10] = l.foreignName.isEmpty() ? l.name : l.foreignName;
        rows.push_back(std::move(row));
    }
    for (const RelationshipDesign &r : mDesign.relationships)
        rows.push_back(
            catalogRow(highId(next++), kRelationshipsContainer, r.name, RelationshipType, 0, d));
    for (const DocumentDesign &doc : mDesign.documents) {
        static const qint64 types[] = {FormType, ReportType, MacroType};
        static const int parents[] = {1, 2, 3};
        rows.push_back(catalogRow(highId(next++), highId(parents[int(doc.kind)]), doc.name,
                                  types[int(doc.kind)], 0, d));
    }
    for (const ModuleDesign &m : mDesign.modules) {
        if (m.kind == ModuleDesign::Kind::Standard || m.kind == ModuleDesign::Kind::Class)
            rows.push_back(catalogRow(highId(next++), highId(4), m.name, ModuleType, 0, d));
    }
    return rows;
}

QString Builder::writeTables()
{
    QString error;
    const std::vector<Row> storage = mJet3 ? std::vector<Row>() : storageRows(&error);
    const std::vector<Row> queries = allQueryRows(&error);
    if (!error.isEmpty())
        return error;
    const size_t systemCount = mSystemDesigns.size();
    for (size_t i = systemCount; i < mWriters.size(); ++i)
        if (QString e = mWriters[i]->writeRows(); !e.isEmpty())
            return e;
    std::vector<std::vector<Row>> extra(systemCount);
    extra[0] = catalogRows();
    extra[2] = queries;
    extra[3] = relationshipRows();
    if (mStorageIndex >= 0)
        extra[size_t(mStorageIndex)] = storage;
    if (mComplexIndex >= 0)
        extra[size_t(mComplexIndex)] = complexColumnRows();
    if (mModules97Index >= 0)
        extra[size_t(mModules97Index)] = mModules97;
    if (mAccessObjectsIndex >= 0)
        extra[size_t(mAccessObjectsIndex)] = mAccessObjects;
    for (size_t i = 0; i < systemCount; ++i)
        if (QString e = mWriters[i]->writeRows(extra[i]); !e.isEmpty())
            return e;
    UsageMapWriter maps(mStore);
    for (const auto &writer : mWriters)
        if (QString e = writer->finish(maps); !e.isEmpty())
            return e;
    return {};
}

// Page 1: owner 1, two map rows; the first marks the pages past the end of
// the file (up to 511) as free, the second is empty.
void Builder::writeGlobalMap()
{
    char *p = mStore.page(1);
    p[0] = 0x01;
    p[1] = 0x01;
    bytes::put32(p + 4, 1);
    const int mapRow = mJet3 ? 133 : 69;
    const int header = mStore.dataHeader();
    const int row0 = mStore.pageSize() - mapRow;
    const int row1 = row0 - mapRow;
    bytes::put16(p + mStore.rowCountOffset(), 2);
    bytes::put16(p + header, quint16(row0));
    bytes::put16(p + header + 2, quint16(row1));
    bytes::put16(p + 2, quint16(row1 - header - 4));
    for (quint32 page = mStore.count(); page < quint32(mapRow - 5) * 8; ++page)
        p[row0 + 5 + page / 8] = char(quint8(p[row0 + 5 + page / 8]) | (1u << (page % 8)));
}

void Builder::writeHeader()
{
    char *p = mStore.page(0);
    p[1] = 0x01;
    const bool jet = mDesign.format == AccessFormat::Jet4 || mJet3;
    std::memcpy(p + 4, jet ? "Standard Jet DB" : "Standard ACE DB", 15);
    static const quint8 versions[] = {1, 2, 3, 5, 6, 0};
    p[0x14] = char(versions[int(mDesign.format)]);
    static const quint8 constant[24] = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0,
                                        3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    std::memcpy(p + 0x18, constant, 24);
    bytes::put16(p + 0x3C, mDesign.codePage);
    bytes::put32(p + 0x3E, mDesign.encodingKey);
    if (mJet3) {
        // Jet 3: sort order at 0x3A, the password as plain single-byte text.
        bytes::put16(p + 0x3A, 0x0409);
        QString ignored;
        const QByteArray password = encodeCodePageText(mDesign.password, mDesign.codePage, &ignored);
        std::memcpy(p + 0x42, password.constData(),
                    size_t(std::min<qsizetype>(20, password.size())));
        rc4Apply(QByteArray("\xC7\xDA\x39\x6B", 4), p + 0x18, 126);
    } else {
        // The password area is XORed with the creation date's integer part.
        char mask[4];
        bytes::put32(mask, quint32(qint32(std::trunc(mDesign.created.days))));
        for (int i = 0; i < 40; i += 2) {
            const ushort c = i / 2 < mDesign.password.size() ? mDesign.password.at(i / 2).unicode() : 0;
            p[0x42 + i] = char((c & 0xFF) ^ quint8(mask[i % 4]));
            p[0x42 + i + 1] = char((c >> 8) ^ quint8(mask[(i + 1) % 4]));
        }
        p[0x6A] = char(0xA6);
        p[0x6B] = 0x11;
        bytes::put16(p + 0x6E, 0x0409);
        p[0x71] = char(jet || mDesign.format == AccessFormat::Ace12 ? 0 : 1);
        bytes::putDouble(p + 0x72, mDesign.created.days);
        rc4Apply(QByteArray("\xC7\xDA\x39\x6B", 4), p + 0x18, 128);
        bytes::put32(p + 0x98, 1620);
        std::memcpy(p + 0x9C, "4.0", 4);
    }
    for (int i = mStore.pageSize() - 512; i < mStore.pageSize(); i += 2)
        bytes::put16(p + i, 0x0100);
}

void Builder::encodePages()
{
    for (quint32 n = 1; n < mStore.count(); ++n) {
        QByteArray key(4, '\0');
        bytes::put32(key.data(), mDesign.encodingKey ^ n);
        rc4Apply(key, mStore.page(n), mStore.pageSize());
    }
}

bool Builder::assemble(QString *error)
{
    QString e = validate();
    if (e.isEmpty())
        e = planTables();
    if (e.isEmpty())
        e = writeTables();
    if (!e.isEmpty()) {
        *error = e;
        return false;
    }
    writeGlobalMap();
    writeHeader();
    if (mDesign.encodingKey)
        encodePages();
    return true;
}

QByteArray Builder::image() const
{
    QByteArray out;
    out.reserve(qsizetype(mStore.count()) * mStore.pageSize());
    for (quint32 n = 0; n < mStore.count(); ++n)
        out += mStore.pageBytes(n);
    return out;
}

bool Builder::writeTo(QIODevice &device) const
{
    for (quint32 n = 0; n < mStore.count(); ++n)
        if (device.write(mStore.pageBytes(n)) != mStore.pageSize())
            return false;
    return true;
}

} // namespace

qint32 queryObjectId(int index)
{
    return highId(kFirstQueryId + index);
}

QByteArray buildDatabase(const DatabaseDesign &design, QString *error)
{
    QString local;
    Builder builder(design);
    const bool ok = builder.assemble(&local);
    if (error)
        *error = local;
    return ok ? builder.image() : QByteArray();
}

WriteResult writeDatabase(const DatabaseDesign &design, const QString &path)
{
    QString error;
    Builder builder(design);
    if (!builder.assemble(&error))
        return {QStringLiteral("%1: %2").arg(path, error)};
    // Pages go to the file one by one: large databases are not copied again.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !builder.writeTo(file) || !file.commit())
        return {QStringLiteral("%1: cannot write the file: %2").arg(path, file.errorString())};
    return {};
}

} // namespace quarrow
