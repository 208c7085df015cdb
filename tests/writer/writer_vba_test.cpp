// The VBA project in MSysAccessStorage: MS-OVBA compression, the dir and
// PROJECT streams and module sources, read back through mdb-reader and mdbtools
// and decoded here with a decompressor of the test's own.

#include "accesswriter.h"
#include "oracles.h"
#include "ovbadecompress.h"
#include "vbaproject.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

TEST(WriterVba, CompressionRoundTripsThroughAnIndependentDecompressor)
{
    const QByteArray example = "#aaabcdefaaaaghijaaaaaklaaamnopqaaaaaaaaaaaarstuvwxyzaaa";
    const QByteArray reference =
        QByteArray::fromHex("01 2F B0 00 23 61 61 61 62 63 64 65 82 66 00 70 61 67 68 69 6A 01 38 "
                            "08 61 6B 6C 00 30 6D 6E 6F 70 06 71 02 70 "
                            "04 10 72 73 74 75 76 10 77 78 79 7A 00 3C");
    // The decompressor reproduces the reference example; the compressor's
    // output must decompress to its input (match choices may differ from
    // the example's, which is allowed).
    EXPECT_EQ(decompress(reference), example);
    EXPECT_EQ(decompress(ovbaCompress(example)), example);
    EXPECT_LE(ovbaCompress(example).size(), reference.size());

    QByteArray source;
    for (int i = 0; i < 400; ++i)
        source += "Public Function F" + QByteArray::number(i) +
                  "() As String\r\n    F = \"john\"\r\nEnd Function\r\n";
    QByteArray noise(9000, '\0');
    QRandomGenerator random(7);
    for (char &c : noise)
        c = char(random.bounded(256));
    for (const QByteArray &data :
         {QByteArray(), QByteArray("a"), source, noise, QByteArray(4096, 'x') + noise.left(4096)}) {
        const QByteArray packed = ovbaCompress(data);
        EXPECT_EQ(decompress(packed), data) << data.size() << " bytes";
    }
    EXPECT_LT(ovbaCompress(source).size(), source.size() / 4);
}

struct DirModule
{
    QString name;
    QString stream;
    quint32 offset = 0;
    quint16 type = 0;
    bool isPrivate = false;
};

// Reads the module records of a decompressed dir stream.
std::vector<DirModule> readDir(const QByteArray &dir, quint16 *codePage, QStringList *references)
{
    std::vector<DirModule> modules;
    qsizetype pos = 0;
    while (pos + 6 <= dir.size()) {
        const quint16 id = le16(dir, pos);
        quint32 size = le32(dir, pos + 2);
        if (id == 0x0009)
            size = 6; // PROJECTVERSION declares 4 but carries 6 bytes
        const QByteArray data = dir.mid(pos + 6, size);
        pos += 6 + size;
        switch (id) {
        case 0x0003:
            *codePage = le16(data, 0);
            break;
        case 0x0016:
            *references << QString::fromLatin1(data);
            break;
        case 0x0019:
            modules.push_back({});
            break;
        case 0x0047:
            modules.back().name = QString::fromUtf16(
                reinterpret_cast<const char16_t *>(data.constData()), data.size() / 2);
            break;
        case 0x001A:
            modules.back().stream = QString::fromLatin1(data);
            break;
        case 0x0031:
            modules.back().offset = le32(data, 0);
            break;
        case 0x0021:
        case 0x0022:
            modules.back().type = id;
            break;
        case 0x0028:
            modules.back().isPrivate = true;
            break;
        default:
            break;
        }
    }
    return modules;
}

TEST(WriterVba, ProjectStreamsSitInAccessStorageAsAccessWritesThem)
{
    DatabaseDesign design;
    design.format = AccessFormat::Ace12;
    design.projectName = QStringLiteral("Sales");
    design.modules = {{ModuleDesign::Kind::Standard, QStringLiteral("modJohn"),
                     QStringLiteral("Option Compare Database\n\nPublic Function Greet() As "
                                    "String\n    Greet = \"Hello john, café\"\nEnd Function")},
                    {ModuleDesign::Kind::Class, QStringLiteral("clsCustomer"),
                     QStringLiteral("Option Explicit\nPublic Name As String")}};
    design.documents = {
        {DocumentDesign::Kind::Form, QStringLiteral("Customer List"),
         QStringLiteral("Private Sub Form_Load()\n    Me.Caption = \"john\"\nEnd Sub")},
        {DocumentDesign::Kind::Report, QStringLiteral("Sales"),
         QStringLiteral("Private Sub Report_Open(Cancel As Integer)\nEnd Sub")}};
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("vba.accdb"), design);
    ASSERT_FALSE(path.isEmpty());

    // Id -> (ParentId, Name, Type, Lv bytes) through mdb-reader; mdbtools must see the same bytes.
    struct Node
    {
        qint64 parent;
        QString name;
        qint64 type;
        QByteArray data;
    };
    std::map<qint64, Node> nodes;
    for (const QJsonValue &r :
         readerRows(readWithMdbReader(
                        path, {QStringLiteral("--tables"), QStringLiteral("MSysAccessStorage")}),
                    QStringLiteral("MSysAccessStorage"))) {
        const QJsonArray row = r.toArray(); // Id Name ParentId Type DateCreate DateUpdate Lv
        nodes[row[0].toInteger()] = {
            row[2].toInteger(), row[1].toString(), row[3].toInteger(),
            QByteArray::fromHex(
                row[6].toObject().value(QStringLiteral("hex")).toString().toLatin1())};
    }
    for (const QStringList &row : exportTable(path, QStringLiteral("MSysAccessStorage")))
        EXPECT_EQ(QByteArray::fromHex(row[6].toLatin1()), nodes[row[0].toLongLong()].data)
            << row[1].toStdString() << " (mdbtools)";
    auto child = [&](qint64 parent, const QString &name) -> qint64 {
        for (const auto &[id, node] : nodes)
            if (node.parent == parent && id != parent &&
                node.name.compare(name, Qt::CaseInsensitive) == 0)
                return id;
        return -1;
    };
    ASSERT_EQ(nodes[1].name, QStringLiteral("MSysAccessStorage_ROOT"));
    const qint64 vba = child(1, QStringLiteral("VBA"));
    const qint64 project = child(vba, QStringLiteral("VBAProject"));
    const qint64 inner = child(project, QStringLiteral("VBA"));
    ASSERT_GT(inner, 0);
    for (const char *stream : {"_VBA_PROJECT", "dir"})
        EXPECT_GT(child(inner, QLatin1String(stream)), 0) << stream;
    EXPECT_EQ(nodes[child(inner, QStringLiteral("_VBA_PROJECT"))].data.left(2),
              QByteArray("\xCC\x61", 2));

    const QByteArray projectText = nodes[child(project, QStringLiteral("PROJECT"))].data;
    for (const char *line : {"Module=modJohn\r\n", "Class=clsCustomer\r\n",
                             "DocClass=Form_Customer List/&H00000000\r\n",
                             "DocClass=Report_Sales/&H00000000\r\n", "Name=\"Sales\"\r\n"})
        EXPECT_TRUE(projectText.contains(line)) << line;

    quint16 codePage = 0;
    QStringList references;
    const std::vector<DirModule> modules = readDir(
        decompress(nodes[child(inner, QStringLiteral("dir"))].data), &codePage, &references);
    EXPECT_EQ(codePage, 1252);
    EXPECT_EQ(references, QStringList({QStringLiteral("VBA"), QStringLiteral("Access"),
                                       QStringLiteral("stdole"), QStringLiteral("DAO")}));
    ASSERT_EQ(modules.size(), 4u);
    struct Expected
    {
        const char *name;
        quint16 type;
        bool isPrivate;
        QString sourceStart;
        QString code;
    };
    const Expected expected[] = {
        {"modJohn", 0x21, false,
         QStringLiteral("Attribute VB_Name = \"modJohn\"\r\nOption Compare Database\r\n"),
         QString::fromUtf8("Greet = \"Hello john, café\"\r\n")},
        {"clsCustomer", 0x22, true,
         QStringLiteral("Attribute VB_Name = \"clsCustomer\"\r\nAttribute VB_Base = "
                        "\"0{FCFB3D2A-A0FA-1068-A738-08002B3371B5}\"\r\n"),
         QStringLiteral("Public Name As String\r\n")},
        {"Form_Customer List", 0x22, true,
         QStringLiteral("Attribute VB_Name = \"Form_Customer List\"\r\nAttribute VB_Base = \"0{"),
         QStringLiteral("Me.Caption = \"john\"\r\n")},
        {"Report_Sales", 0x22, true, QStringLiteral("Attribute VB_Name = \"Report_Sales\"\r\n"),
         QStringLiteral("Attribute VB_PredeclaredId = True\r\n")},
    };
    for (size_t i = 0; i < modules.size(); ++i) {
        const DirModule &m = modules[i];
        EXPECT_EQ(m.name, QLatin1String(expected[i].name));
        EXPECT_EQ(m.type, expected[i].type) << expected[i].name;
        EXPECT_EQ(m.isPrivate, expected[i].isPrivate) << expected[i].name;
        const qint64 streamId = child(inner, m.stream);
        ASSERT_GT(streamId, 0) << "stream " << m.stream.toStdString();
        EXPECT_EQ(m.stream.size(), 28);
        // Source text is in code page 1252: "é" is one byte.
        const QString source = QString::fromLatin1(decompress(nodes[streamId].data, m.offset));
        EXPECT_TRUE(source.startsWith(expected[i].sourceStart)) << source.toStdString();
        EXPECT_TRUE(source.contains(expected[i].code)) << source.toStdString();
    }
}

TEST(WriterVba, SourceIsStoredInTheProjectCodePage)
{
    DatabaseDesign design;
    design.codePage = 1251;
    design.modules = {
        {ModuleDesign::Kind::Standard, QStringLiteral("modRu"), QString::fromUtf8("' Привет, john")}};
    const QByteArray file = buildDatabase(design);
    ASSERT_FALSE(file.isEmpty());
    // Find the module stream by its compressed source and decode it: the
    // Cyrillic letters are single bytes of code page 1251.
    bool found = false;
    for (qsizetype at = file.indexOf("\x01"); at >= 0 && !found; at = file.indexOf('\x01', at + 1))
        found =
            decompress(file.mid(at, 200)).contains(QByteArray("' \xCF\xF0\xE8\xE2\xE5\xF2, john"));
    EXPECT_TRUE(found);
}

// Entries of an MSysModules2 blob: name -> data.
std::map<QString, QByteArray> blobEntries(const QByteArray &blob)
{
    std::map<QString, QByteArray> entries;
    if (!blob.startsWith(QByteArray("\x69\x12\x04\x00\x01\x00\x00\x00", 8)))
        return entries;
    qsizetype pos = 8;
    while (pos < blob.size()) {
        const int nameBytes = quint8(blob[pos]);
        const QString name = QString::fromUtf16(
            reinterpret_cast<const char16_t *>(blob.constData() + pos + 1), nameBytes / 2 - 1);
        pos += 1 + nameBytes;
        const quint32 length = le32(blob, pos);
        entries[name] = blob.mid(pos + 4, length);
        pos += 4 + length;
    }
    return entries;
}

TEST(WriterVba, Access97ProjectsLiveInMSysModules2)
{
    DatabaseDesign design;
    design.format = AccessFormat::Jet3;
    design.modules = {{ModuleDesign::Kind::Standard, QStringLiteral("Utility Functions"),
                     QStringLiteral("Function Hi()\n    Hi = \"john\"\nEnd Function")}};
    design.documents = {{DocumentDesign::Kind::Form, QStringLiteral("Orders"),
                       QStringLiteral("Private Sub Form_Load()\nEnd Sub")}};
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("vba97.mdb"), design);
    ASSERT_FALSE(path.isEmpty());

    // Name -> (Type, blob) through mdb-reader; mdbtools must see the same rows.
    std::map<QString, std::pair<qint64, QByteArray>> rows;
    for (const QJsonValue &r : readerRows(
             readWithMdbReader(path, {QStringLiteral("--tables"), QStringLiteral("MSysModules2")}),
             QStringLiteral("MSysModules2"))) {
        const QJsonArray row =
            r.toArray(); // Flags Form Module Name ReplicationVersion Type TypeInfo Version
        rows[row[3].toString()] = {
            row[5].toInteger(),
            QByteArray::fromHex(
                row[2].toObject().value(QStringLiteral("hex")).toString().toLatin1())};
    }
    QStringList toolNames;
    for (const QStringList &row : exportTable(path, QStringLiteral("MSysModules2")))
        toolNames << row[3] + QLatin1Char(' ') + row[5];
    EXPECT_EQ(toolNames, QStringList({QStringLiteral("MSysDb 2"), QStringLiteral("Lock 0"),
                                      QStringLiteral("Utility Functions 32775"),
                                      QStringLiteral("Form_Orders 32768")}));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[QStringLiteral("Utility Functions")].first, 32775);
    EXPECT_EQ(rows[QStringLiteral("Form_Orders")].first, 32768);

    const auto project = blobEntries(rows[QStringLiteral("MSysDb")].second);
    ASSERT_EQ(project.count(QStringLiteral("dir")), 1u);
    EXPECT_EQ(project.at(QStringLiteral("_VBA_PROJECT")).left(4),
              QByteArray("\xCC\x61\x5E\x00", 4));
    quint16 codePage = 0;
    QStringList references;
    const std::vector<DirModule> modules =
        readDir(decompress(project.at(QStringLiteral("dir"))), &codePage, &references);
    ASSERT_EQ(modules.size(), 2u);
    for (const DirModule &m : modules) {
        EXPECT_TRUE(m.name.isEmpty()) << "Access 97 has no Unicode module names";
        EXPECT_EQ(m.stream, QStringLiteral("_VBA_MODULE"));
    }
    const QByteArray standard =
        decompress(blobEntries(rows[QStringLiteral("Utility Functions")].second)
                       .at(QStringLiteral("_VBA_MODULE")),
                   modules[0].offset);
    EXPECT_TRUE(
        standard.startsWith("Attribute VB_Name = \"Utility Functions\"\r\nFunction Hi()\r\n"))
        << standard.toStdString();
    const QByteArray form = decompress(
        blobEntries(rows[QStringLiteral("Form_Orders")].second).at(QStringLiteral("_VBA_MODULE")),
        modules[1].offset);
    EXPECT_EQ(form.count("\r\nAttribute "), 6) << "seven header lines, without VB_GlobalNameSpace";
    EXPECT_FALSE(form.contains("VB_GlobalNameSpace"));
    EXPECT_TRUE(form.contains("Private Sub Form_Load()\r\nEnd Sub\r\n"));
}

// Access 2000 format: the same tree as a compound file in MSysAccessObjects.
TEST(WriterVba, Access2000ProjectsLiveInMSysAccessObjects)
{
    DatabaseDesign design;
    design.access2000Vba = true;
    design.modules = {{ModuleDesign::Kind::Standard, QStringLiteral("modJohn"),
                     QStringLiteral("Public Function Hi()\n    Hi = \"john\"\nEnd Function")}};
    QRandomGenerator random(3);
    for (int i = 0; i < 300; ++i) // enough source for a stream above the mini-stream cutoff
        design.modules[0].code +=
            QStringLiteral("\n' line %1 of filler text %2").arg(i).arg(random.generate64(), 0, 36);
    design.documents = {
        {DocumentDesign::Kind::Report, QStringLiteral("Sales"), QStringLiteral("' report code")}};
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("vba2000.mdb"), design);
    ASSERT_FALSE(path.isEmpty());
    QString error;
    const QByteArray compound = accessObjectsCompoundFile(design, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(compound.size() % 512, 0);

    // The rows: ID 0 (header) and one per 3992-byte piece, each stored whole.
    const qsizetype pieces = (compound.size() + 3991) / 3992;
    QStringList ids;
    for (const QStringList &row : exportTable(path, QStringLiteral("MSysAccessObjects")))
        ids << row[1];
    QStringList expectedIds;
    for (qsizetype i = 0; i <= pieces; ++i)
        expectedIds << QString::number(i);
    EXPECT_EQ(ids, expectedIds);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (qsizetype i = 0; i < pieces; ++i)
        EXPECT_TRUE(bytes.contains(compound.mid(i * 3992, 3992))) << "piece " << i;
    EXPECT_FALSE(readWithMdbReader(path)
                     .value(QStringLiteral("names"))
                     .toObject()
                     .value(QStringLiteral("system"))
                     .toVariant()
                     .toStringList()
                     .contains(QStringLiteral("MSysAccessStorage")));

    // The compound file itself, read by the npm package cfb.
    const QString cfbPath = dir.filePath(QStringLiteral("project.cfb"));
    QFile out(cfbPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(compound);
    out.close();
    const ToolRun run = runTool(QStringLiteral("node"),
                                {QStringLiteral(QUARROW_ORACLE_DIR "/cfbdump.cjs"), cfbPath});
    const QJsonArray entries = QJsonDocument::fromJson(run.out).array();
    ASSERT_FALSE(entries.isEmpty()) << run.out.toStdString() << run.err.toStdString();
    std::map<QString, QByteArray> streams;
    for (const QJsonValue &e : entries)
        if (e.toObject().value(QStringLiteral("type")).toInt() == 2)
            streams[e.toObject().value(QStringLiteral("path")).toString()] = QByteArray::fromHex(
                e.toObject().value(QStringLiteral("hex")).toString().toLatin1());
    const QString inner = QStringLiteral("Root Entry/VBA/VBAProject/VBA/");
    ASSERT_EQ(streams.count(inner + QStringLiteral("dir")), 1u);
    EXPECT_TRUE(streams[QStringLiteral("Root Entry/VBA/VBAProject/PROJECT")].contains(
        "Module=modJohn\r\n"));
    quint16 codePage = 0;
    QStringList references;
    const std::vector<DirModule> modules =
        readDir(decompress(streams[inner + QStringLiteral("dir")]), &codePage, &references);
    ASSERT_EQ(modules.size(), 2u);
    const QByteArray source = decompress(streams[inner + modules[0].stream], modules[0].offset);
    EXPECT_GT(streams[inner + modules[0].stream].size(), 0);
    EXPECT_TRUE(source.contains("Hi = \"john\"\r\n")) << source.left(200).toStdString();
    EXPECT_TRUE(source.contains("' line 299 of filler text"));
    bool large = false;
    for (const auto &[name, data] : streams)
        large = large || data.size() >= 4096;
    EXPECT_TRUE(large) << "some stream lies outside the mini stream";
}

TEST(WriterVba, SourceOutsideTheCodePageIsRefused)
{
    DatabaseDesign design;
    design.modules = {
        {ModuleDesign::Kind::Standard, QStringLiteral("m"), QString::fromUtf8("' Привет")}};
    QString error;
    EXPECT_TRUE(buildDatabase(design, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("1252"))) << error.toStdString();
}

} // namespace
} // namespace quarrow::test
