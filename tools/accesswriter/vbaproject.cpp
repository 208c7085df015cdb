/*
 * Builds the VBA project of an Access database from its design, in three storage forms.
 * collectModules gathers standard and class modules plus form and report code, then encodes names
 * and sources in the project code page and compresses each source with ovbaCompress. dirStream,
 * projectStream and projectWm serialise the project metadata from that same EncodedModule list.
 * accessStorageNodes lays these out as a parent-linked tree of storages and streams,
 * accessObjectsCompoundFile turns that tree into a compound file, and msysModules2Rows packs the
 * same streams into table rows in the Access 97 layout. Stream names and GUIDs come from hashes
 * rather than random choice, so they repeat from run to run.
 */
#include "vbaproject.h"

#include "bytes.h"
#include "compoundfile.h"
#include "valueencoding.h"

#include <QCryptographicHash>

#include <map>

namespace quarrow {

namespace {

constexpr int kChunk = 4096;

// Encodes one chunk (at most 4096 bytes) as a compressed chunk; returns an
// empty array when the result would not fit a chunk.
QByteArray compressChunk(const char *data, int length)
{
    // Two header bytes are reserved here and filled at the end, once the compressed size is known.
    QByteArray out(2, '\0');
    int pos = 0;
    while (pos < length) {
        // Each group of up to eight tokens starts with a flag byte that is patched afterwards: bit
        // n set marks token n as a two-byte copy token, and bit n clear marks a literal byte.
        const qsizetype flagAt = out.size();
        out.append('\0');
        quint8 flags = 0;
        for (int bit = 0; bit < 8 && pos < length; ++bit) {
            int bitCount = 4;
            // The offset field widens as the position in the chunk grows, with at least 4 bits. At
            // pos 16 it keeps 4 bits, pos 17 needs 5 and pos 100 needs 7. The length field gets
            // the remaining 16 - bitCount bits.
            while ((1 << bitCount) < pos)
                ++bitCount;
            // With 4 offset bits the length field has 12 bits, so maxLength is 4095 + 3 = 4098.
            // With 12 offset bits it is 15 + 3 = 18.
            const int maxLength = (0xFFFF >> bitCount) + 3;
            int bestLength = 0;
            int bestOffset = 0;
            // Every earlier position is tried, nearest first, so the cost is quadratic in the
            // chunk length. The strict greater-than keeps the nearest of equally long matches. A
            // match may run past pos and overlap the bytes it copies.
            for (int candidate = pos - 1; candidate >= 0; --candidate) {
                int n = 0;
                while (n < maxLength && pos + n < length && data[candidate + n] == data[pos + n])
                    ++n;
                if (n > bestLength) {
                    bestLength = n;
                    bestOffset = pos - candidate;
                }
            }
            // The length field stores length minus three, so shorter matches cannot be encoded and
            // go out as literals.
            if (bestLength >= 3) {
                // Offset minus one goes in the high bits and length minus three in the low bits.
                // For example, bitCount 4, offset 5 and length 7 give (4 << 12) | 4 = 0x4004.
                const quint16 token =
                    quint16(((bestOffset - 1) << (16 - bitCount)) | (bestLength - 3));
                bytes::append16(out, token);
                flags |= quint8(1u << bit);
                pos += bestLength;
            } else {
                out.append(data[pos++]);
            }
        }
        out[flagAt] = char(flags);
    }
    // A result larger than 4096 bytes after the header is rejected, and the caller then writes the
    // chunk raw.
    if (out.size() > kChunk + 2)
        return {};
    // The header holds the chunk's total size, including the header, minus three, OR-ed with
    // 0xB000. A 100-byte chunk gets 0xB061.
    bytes::put16(out.data(), quint16(0xB000 | (out.size() - 3)));
    return out;
}

// Line ends are normalised to CRLF and non-empty text ends with one: "a\nb" and "a\r\nb" both
// become "a\r\nb\r\n", while empty text stays empty. CRLF is turned into LF first so that existing
// pairs do not become "\r\r\n".
QString withCrLf(QString code)
{
    code.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    code.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!code.isEmpty() && !code.endsWith(QStringLiteral("\r\n")))
        code += QStringLiteral("\r\n");
    return code;
}

QByteArray hashOf(const QString &text)
{
    // SHA-1 of the UTF-8 bytes, 20 bytes long, from which every derived GUID and stream name here
    // is taken.
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
}

// A GUID that stays the same for the same seed, so files are reproducible.
QString stableGuid(const QString &seed)
{
    // The 40 hex digits are upper-cased and the first 32 are laid out 8-4-4-4-12; the last eight
    // are unused.
    const QByteArray h = hashOf(seed).toHex().toUpper();
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(QLatin1String(h.mid(0, 8)), QLatin1String(h.mid(8, 4)), QLatin1String(h.mid(12, 4)),
             QLatin1String(h.mid(16, 4)), QLatin1String(h.mid(20, 12)));
}

// Access names module streams with 28 random capitals; ours derive from the name.
QString streamName(const QString &module)
{
    // The prefix makes this hash differ from the one stableGuid takes of the same module name.
    const QByteArray h = hashOf(QStringLiteral("stream:") + module);
    QString name;
    for (int i = 0; i < 28; ++i)
        name += QLatin1Char(char('A' + quint8(h[i % h.size()] ^ (i * 7)) % 26));
    return name;
}

QString attributeHeader(const ModuleDesign &module, bool access97 = false)
{
    const QString name = vbaModuleName(module);
    QString header = QStringLiteral("Attribute VB_Name = \"%1\"\r\n").arg(name);
    // Standard modules carry only the name line.
    if (module.kind == ModuleDesign::Kind::Standard)
        return header;
    // Past the standard case, document is true for every kind except Class. Those modules get a
    // zero followed by a GUID derived from their name as VB_Base, and True for Creatable and
    // PredeclaredId.
    const bool document = module.kind != ModuleDesign::Kind::Class;
    const QString base = document ? QStringLiteral("0") + stableGuid(name)
                                  : QStringLiteral("0{FCFB3D2A-A0FA-1068-A738-08002B3371B5}");
    const QString yes = document ? QStringLiteral("True") : QStringLiteral("False");
    header += QStringLiteral("Attribute VB_Base = \"%1\"\r\n").arg(base);
    if (!access97) // Access 97 document modules lack this line
        header += QStringLiteral("Attribute VB_GlobalNameSpace = False\r\n");
    header += QStringLiteral("Attribute VB_Creatable = %1\r\n").arg(yes);
    header += QStringLiteral("Attribute VB_PredeclaredId = %1\r\n").arg(yes);
    header += QStringLiteral("Attribute VB_Exposed = False\r\n");
    header += QStringLiteral("Attribute VB_TemplateDerived = False\r\n");
    header += QStringLiteral("Attribute VB_Customizable = False\r\n");
    return header;
}

void record(QByteArray &out, quint16 id, const QByteArray &data)
{
    // A record is a u16 id, a u32 data length and the data. Empty data gives a six-byte record
    // with no payload.
    bytes::append16(out, id);
    bytes::append32(out, quint32(data.size()));
    out += data;
}
QByteArray u16(quint16 v)
{
    // Written through bytes::put16 and bytes::put32 so the byte order matches the other records.
    QByteArray b(2, '\0');
    bytes::put16(b.data(), v);
    return b;
}
QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    bytes::put32(b.data(), v);
    return b;
}
QByteArray utf16(const QString &s)
{
    // Raw UTF-16 code units in host byte order, two bytes per QChar, with no terminator.
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

// One module as the project streams refer to it. name is its vbaModuleName, mbcsName is that name
// in code-page bytes, and stream names the stream that holds its compressed source.
struct EncodedModule
{
    ModuleDesign design;
    QString name;
    QByteArray mbcsName;
    QString stream;
};

// Access 97 writes no Unicode module names and calls every module stream
// _VBA_MODULE (each module has its own row in MSysModules2).
QByteArray dirStream(const DatabaseDesign &design, const QByteArray &projectName,
                     const std::vector<EncodedModule> &modules, bool access97 = false)
{
    // Records are appended in a fixed sequence; those with empty data keep their place in it with
    // zero length.
    QByteArray d;
    record(d, 0x0001, u32(1));      // SYSKIND: Win32
    record(d, 0x0002, u32(0x0409)); // LCID
    record(d, 0x0014, u32(0x0409)); // LCIDINVOKE
    // This is the same code page collectModules used to encode projectName and the module names.
    record(d, 0x0003, u16(design.codePage));
    record(d, 0x0004, projectName);
    record(d, 0x0005, {});
    record(d, 0x0040, {});
    record(d, 0x0006, {});
    record(d, 0x003D, {});
    record(d, 0x0007, u32(0));
    record(d, 0x0008, u32(0));
    // Written by hand because record() would set the length to the payload size of 6.
    bytes::append16(d, 0x0009); // VERSION: size 4 but 6 bytes follow
    bytes::append32(d, 4);
    d += u32(1);
    d += u16(0);
    record(d, 0x000C, {});
    record(d, 0x003C, {});
    // The references every Access project has: VBA, Access, OLE automation, DAO.
    static const char *references[][2] = {
        {"VBA", "*\\G{000204EF-0000-0000-C000-000000000046}#4.2#9#C:\\PROGRA~1\\COMMON~1\\MICROS~"
                "1\\VBA\\VBA7.1\\VBE7.DLL#Visual Basic For Applications"},
        {"Access", "*\\G{4AFFC9A0-5F99-101B-AF4E-00AA003F0F07}#9.0#0#C:\\Program Files\\Microsoft "
                   "Office\\root\\Office16\\MSACC.OLB#Microsoft Access 16.0 Object Library"},
        {"stdole", "*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#C:"
                   "\\Windows\\System32\\stdole2.tlb#OLE Automation"},
        {"DAO", "*\\G{4AC9E1DA-5BAD-4AC7-86E3-24F4CDCECA28}#c.0#0#C:\\Program Files\\Common "
                "Files\\Microsoft Shared\\OFFICE16\\ACEDAO.DLL#Microsoft Office 16.0 Access "
                "database engine Object Library"}};
    // Each reference gets a name record, its UTF-16 form and a reference record. The reference
    // payload is the libid length, the libid and six zero bytes.
    for (const auto &[name, libid] : references) {
        record(d, 0x0016, QByteArray(name));
        record(d, 0x003E, utf16(QLatin1String(name)));
        const QByteArray id(libid);
        record(d, 0x000D, u32(quint32(id.size())) + id + u32(0) + u16(0));
    }
    // The module count is truncated to 16 bits.
    record(d, 0x000F, u16(quint16(modules.size())));
    record(d, 0x0013, u16(0xFFFF));
    // For each module: its name, its UTF-16 name (left out for Access 97), the stream name in
    // Latin-1 and UTF-16, then empty and zeroed fields, in a fixed order.
    for (const EncodedModule &m : modules) {
        record(d, 0x0019, m.mbcsName);
        if (!access97)
            record(d, 0x0047, utf16(m.name));
        record(d, 0x001A, m.stream.toLatin1());
        record(d, 0x0032, utf16(m.stream));
        record(d, 0x001C, {});
        record(d, 0x0048, {});
        record(d, 0x0031, u32(0));
        record(d, 0x001E, u32(0));
        record(d, 0x002C, u16(0xFFFF));
        // Standard modules get record 0x0021; every other kind gets 0x0022 followed by 0x0028.
        const bool procedural = m.design.kind == ModuleDesign::Kind::Standard;
        record(d, procedural ? 0x0021 : 0x0022, {});
        if (!procedural)
            record(d, 0x0028, {});
        record(d, 0x002B, {});
    }
    // This record closes the dir stream.
    record(d, 0x0010, {});
    return d;
}

QByteArray projectStream(const DatabaseDesign &design, const QByteArray &projectName,
                         const std::vector<EncodedModule> &modules)
{
    // The ID is the stable GUID of the unencoded project name, so it repeats across runs. The Name
    // line below uses the code-page bytes.
    QByteArray p = "ID=\"" + stableGuid(design.projectName).toLatin1() + "\"\r\n";
    for (const EncodedModule &m : modules) {
        // Each module is listed by its code-page name; kinds other than Standard and Class are
        // written as document classes.
        switch (m.design.kind) {
        case ModuleDesign::Kind::Standard:
            p += "Module=" + m.mbcsName + "\r\n";
            break;
        case ModuleDesign::Kind::Class:
            p += "Class=" + m.mbcsName + "\r\n";
            break;
        default:
            p += "DocClass=" + m.mbcsName + "/&H00000000\r\n";
            break;
        }
    }
    p += "Name=\"" + projectName +
         "\"\r\nHelpContextID=\"0\"\r\nVersionCompatible32=\"393222000\"\r\n";
    p += "\r\n[Host Extender "
         "Info]\r\n&H00000001={3832D640-CF90-11CF-8E43-00A0C911005A};VBE;&H00000000\r\n";
    p += "\r\n[Workspace]\r\n";
    // Every module gets a Workspace line with the same fixed values.
    for (const EncodedModule &m : modules)
        p += m.mbcsName + "=0, 0, 0, 0, C\r\n";
    return p;
}

QByteArray projectWm(const std::vector<EncodedModule> &modules)
{
    // For each module: its code-page name with a NUL, then its UTF-16 name with a two-byte NUL.
    // One more two-byte NUL ends the list, so with no modules the result is just two zero bytes.
    QByteArray out;
    for (const EncodedModule &m : modules) {
        out += m.mbcsName + '\0';
        out += utf16(m.name) + QByteArray(2, '\0');
    }
    return out + QByteArray(2, '\0');
}

// The modules of the design (standard and class modules, then form and report
// modules) with their names and compressed sources in the project code page.
// False with `error` set when text does not fit the code page.
bool collectModules(const DatabaseDesign &design, bool access97, QByteArray *projectName,
                    std::vector<EncodedModule> *modules, std::vector<QByteArray> *sources,
                    QString *error)
{
    // Documents with module code are appended after the design's own modules, so standard and
    // class modules come first. Macro documents never add one, and any other non-form document
    // counts as a report.
    std::vector<ModuleDesign> all = design.modules;
    for (const DocumentDesign &doc : design.documents) {
        if (doc.moduleCode && doc.kind != DocumentDesign::Kind::Macro)
            all.push_back({doc.kind == DocumentDesign::Kind::Form ? ModuleDesign::Kind::Form
                                                                : ModuleDesign::Kind::Report,
                           doc.name, *doc.moduleCode});
    }
    *projectName = encodeCodePageText(design.projectName, design.codePage, error);
    // All encodings share `error`, and the result depends on whether it is empty once every module
    // has been encoded.
    for (const ModuleDesign &m : all) {
        const QString name = vbaModuleName(m);
        // modules and sources grow in step, so index i of each describes the same module. Access
        // 97 gives every module the same stream name; otherwise streamName derives one from the
        // module name.
        modules->push_back({m, name, encodeCodePageText(name, design.codePage, error),
                            access97 ? QStringLiteral("_VBA_MODULE") : streamName(name)});
        // The stored source is the attribute header plus the CRLF-normalised code, encoded and
        // then compressed.
        sources->push_back(ovbaCompress(encodeCodePageText(
            attributeHeader(m, access97) + withCrLf(m.code), design.codePage, error)));
    }
    return error->isEmpty();
}

// An MSysModules2 blob: a fixed prefix, then entries of a name (byte length
// with its NUL, UTF-16 with NUL), a u32 data length and the data.
QByteArray modulesBlob(const std::vector<std::pair<QString, QByteArray>> &entries)
{
    QByteArray out("\x69\x12\x04\x00\x01\x00\x00\x00", 8);
    for (const auto &[name, data] : entries) {
        // The length byte counts UTF-16 bytes including the terminator: "dir" gives (3 + 1) * 2 =
        // 8. Since it is a single byte, only names of up to 126 characters fit.
        out.append(char((name.size() + 1) * 2));
        out += utf16(name) + QByteArray(2, '\0');
        bytes::append32(out, quint32(data.size()));
        out += data;
    }
    return out;
}

} // namespace

QByteArray ovbaCompress(const QByteArray &data)
{
    // Empty input yields only this signature byte.
    QByteArray out(1, '\x01');
    // The input is cut at 4096-byte boundaries: 10000 bytes give chunks of 4096, 4096 and 1808.
    for (qsizetype at = 0; at < data.size(); at += kChunk) {
        const int length = int(std::min<qsizetype>(kChunk, data.size() - at));
        QByteArray chunk = compressChunk(data.constData() + at, length);
        if (chunk.isEmpty()) {
            // A raw chunk always holds 4096 bytes; only a full chunk can be raw.
            QByteArray raw(2, '\0');
            bytes::put16(raw.data(), 0x3FFF);
            // mid takes at most 4096 bytes, and leftJustified pads shorter data with zeros up to
            // 4096.
            raw += data.mid(at, kChunk).leftJustified(kChunk, '\0');
            chunk = raw;
        }
        out += chunk;
    }
    return out;
}

QString vbaModuleName(const ModuleDesign &module)
{
    switch (module.kind) {
    case ModuleDesign::Kind::Form:
        return QStringLiteral("Form_") + module.name;
    case ModuleDesign::Kind::Report:
        return QStringLiteral("Report_") + module.name;
    default:
        return module.name;
    }
}

std::vector<StorageNode> accessStorageNodes(const DatabaseDesign &design, QString *error)
{
    std::vector<StorageNode> nodes;
    // Ids are assigned 1, 2, 3, ... in call order, so a parent always has its id before its
    // children are added. A parent of 0 makes the node its own parent, as with ROOT and SCRATCH.
    auto add = [&](qint32 parent, const QString &name, bool stream, QByteArray data = {}) {
        const qint32 id = qint32(nodes.size()) + 1;
        nodes.push_back({id, parent ? parent : id, name, stream, std::move(data)});
        return id;
    };
    const qint32 root = add(0, QStringLiteral("MSysAccessStorage_ROOT"), false);
    add(0, QStringLiteral("MSysAccessStorage_SCRATCH"), false);
    for (const char *folder : {"Forms", "Reports", "Modules", "Scripts", "Databases",
                               "DataAccessPages", "Cmdbars", "CustomGroups", "ImExSpecs"})
        add(root, QLatin1String(folder), false);

    QByteArray projectName;
    std::vector<EncodedModule> modules;
    std::vector<QByteArray> sources;
    // This is the Access 2002+ form, with Unicode names and hashed stream names. On failure the
    // whole node list is discarded.
    if (!collectModules(design, false, &projectName, &modules, &sources, error))
        return {};
    // With no modules the result is ROOT, SCRATCH and the nine folders.
    if (modules.empty())
        return nodes;
    const qint32 vba = add(root, QStringLiteral("VBA"), false);
    const qint32 project = add(vba, QStringLiteral("VBAProject"), false);
    add(vba, QStringLiteral("AcessVBAData"), true, QByteArray(12, '\0'));
    const qint32 inner = add(project, QStringLiteral("VBA"), false);
    add(project, QStringLiteral("PROJECT"), true, projectStream(design, projectName, modules));
    add(project, QStringLiteral("PROJECTwm"), true, projectWm(modules));
    add(inner, QStringLiteral("_VBA_PROJECT"), true, QByteArray("\xCC\x61\xFF\xFF\x00\x03\x00", 7));
    add(inner, QStringLiteral("dir"), true, ovbaCompress(dirStream(design, projectName, modules)));
    // sources[i] belongs to modules[i] because collectModules fills both in step.
    for (size_t i = 0; i < modules.size(); ++i)
        add(inner, modules[i].stream, true, sources[i]);
    return nodes;
}

} // namespace quarrow

namespace quarrow {

std::vector<ColumnDesign> msysModules2Columns()
{
    auto column = [](const char *name, ColumnType type) {
        ColumnDesign c;
        c.name = QLatin1String(name);
        c.type = type;
        c.compressible = false;
        return c;
    };
    // This column order fixes the field order of every Row that msysModules2Rows builds. No column
    // is compressible.
    return {column("Flags", ColumnType::Long),
            column("Form", ColumnType::Ole),
            column("Module", ColumnType::Ole),
            column("Name", ColumnType::Text),
            column("ReplicationVersion", ColumnType::Long),
            column("Type", ColumnType::Long),
            column("TypeInfo", ColumnType::Ole),
            column("Version", ColumnType::Long)};
}

std::vector<Row> msysModules2Rows(const DatabaseDesign &design, QString *error)
{
    QByteArray projectName;
    std::vector<EncodedModule> modules;
    std::vector<QByteArray> sources;
    // An error and an empty module list both give no rows; callers can tell them apart by `error`.
    if (!collectModules(design, true, &projectName, &modules, &sources, error) || modules.empty())
        return {};
    auto row = [](const QString &name, qint64 type, Value module) {
        // Values follow the column order: Flags is 0, then the Module blob, Name and Type. Form,
        // ReplicationVersion, TypeInfo and Version stay empty.
        return Row{qint64(0), Value{}, std::move(module), name, Value{}, type, Value{}, Value{}};
    };
    std::vector<Row> rows;
    const QByteArray project("\xCC\x61\x5E\x00\x00\x03\x00", 7);
    // The MSysDb row, of type 2, holds the project-level streams, with the dir stream built in its
    // Access 97 form.
    rows.push_back(row(QStringLiteral("MSysDb"), 2,
                       modulesBlob({{QStringLiteral("_VBA_PROJECT"), project},
                                    {QStringLiteral("dir"),
                                     ovbaCompress(dirStream(design, projectName, modules, true))}})));
    rows.push_back(row(QStringLiteral("Lock"), 0, Value{}));
    for (size_t i = 0; i < modules.size(); ++i) {
        // The array is indexed by the kind's integer value, so the kinds must map to 0..3 in the
        // listed order.
        static const qint64 types[] = {32775, 32775, 32768, 32772}; // standard, class, form, report
        // The row name is the vbaModuleName, such as Form_Orders. The blob holds a single
        // _VBA_MODULE entry with the compressed source.
        rows.push_back(row(modules[i].name, types[int(modules[i].design.kind)],
                           modulesBlob({{QStringLiteral("_VBA_MODULE"), sources[i]}})));
    }
    return rows;
}

} // namespace quarrow

namespace quarrow {

QByteArray accessObjectsCompoundFile(const DatabaseDesign &design, QString *error)
{
    const std::vector<StorageNode> nodes = accessStorageNodes(design, error);
    // An empty node list only comes from an error, so the error text is what gets checked here.
    if (!error->isEmpty())
        return {};
    // Node ids are 1-based and parents come first; ROOT (1) and SCRATCH (2) are left out.
    std::vector<CompoundEntry> entries;
    std::map<qint32, int> index;
    for (const StorageNode &node : nodes) {
        if (node.id <= 2)
            continue;
        // Children of ROOT become top-level entries (-1). Every other node looks up its parent's
        // entry index, which is already in `index` because add() numbers parents first; at()
        // throws if it is not.
        const int parent = node.parentId == 1 ? -1 : index.at(node.parentId);
        index[node.id] = int(entries.size());
        entries.push_back({node.name, parent, node.stream, node.data});
    }
    // buildCompoundFile signals failure with an empty array, which is reported here as a size
    // error.
    QByteArray file = buildCompoundFile(entries);
    if (file.isEmpty())
        *error = QStringLiteral("the VBA project is too large for an Access 2000 compound file");
    return file;
}

} // namespace quarrow
