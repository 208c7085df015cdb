/*
 * Turns a database's project streams into a VbaProject. readModules decompresses and parses the
 * dir stream, builds one codec from its code page for all text, and gives each module a name and a
 * kind. The kind comes from the dir record, the PROJECT text or, without PROJECT, the name's
 * prefix. Each module's source is then decompressed from its stream's source offset.
 * readVbaProject lists the database's forms and links each one to the document module named
 * "Form_" plus the form's name. A broken module source is recorded on that module alone; a broken
 * dir or storage escapes as one VbaError prefixed with the database path.
 */
#include "vbaproject.h"

#include "access/database.h"
#include "access/textcodec.h"
#include "ovbadecompressor.h"
#include "projectstreams.h"
#include "vbaerror.h"

#include <algorithm>
#include <map>

namespace quarrow {

namespace {

// The catalog type that databaseForms counts as a form.
constexpr int kFormType = -32768;

QString decode(const TextCodec &codec, const QByteArray &bytes)
{
    QString out;
    codec.append(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), out);
    return out;
}

// "Attribute Name.VB_Something = ...": the attribute of a member, hidden
// like the module header.
bool isMemberAttribute(const QString &line)
{
    static const QLatin1String prefix("Attribute ");
    if (!line.startsWith(prefix))
        return false;
    // For "Attribute Foo.VB_UserMemId = 0" the dot comes before the first blank, so the line is
    // hidden. "Attribute VB_Name = "A.B"" has its blank first, and "Attribute VB_Name" has no dot,
    // so both are kept here.
    const qsizetype dot = line.indexOf(QLatin1Char('.'), prefix.size());
    const qsizetype blank = line.indexOf(QLatin1Char(' '), prefix.size());
    return dot > 0 && (blank < 0 || dot < blank) && line.mid(dot + 1, 3) == QLatin1String("VB_");
}

// The kinds PROJECT names: "Module=", "Class=", "DocClass=" or "Document=".
std::map<QString, VbaModule::Kind> projectKinds(const QString &text)
{
    std::map<QString, VbaModule::Kind> kinds;
    // Keys are matched with exact case; "Module=" lines add nothing, since procedural modules take
    // their kind from the dir stream.
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        QString value = line.mid(eq + 1);
        // Keeps the text before any '/'; without one, left(-1) keeps the whole value. For example,
        // "Class=Foo" maps "foo" to Class.
        value = value.left(value.indexOf(QLatin1Char('/')));
        if (key == QLatin1String("Class"))
            kinds[value.toLower()] = VbaModule::Kind::Class;
        else if (key == QLatin1String("DocClass") || key == QLatin1String("Document"))
            kinds[value.toLower()] = VbaModule::Kind::Document;
    }
    return kinds;
}

// Without PROJECT (Access 97): Form_ and Report_ modules are documents.
VbaModule::Kind guessKind(const QString &name)
{
    // The prefixes are matched with exact case; every other non-procedural module becomes a class.
    return name.startsWith(QLatin1String("Form_")) || name.startsWith(QLatin1String("Report_"))
               ? VbaModule::Kind::Document
               : VbaModule::Kind::Class;
}

void readSource(const ProjectStreams &streams, const DirModule &entry, const TextCodec &codec,
                VbaModule &module)
{
    // The module name is passed as well, since the Access 97 layout looks streams up by it.
    const std::optional<QByteArray> stream = streams.moduleStream(entry, module.name);
    if (!stream) {
        module.damage = QStringLiteral("the stream of module \"%1\" is missing").arg(module.name);
        return;
    }
    // A compiled-only project keeps no source after the module's p-code.
    if (entry.sourceOffset >= uint32_t(stream->size()))
        return;
    try {
        const auto *data =
            reinterpret_cast<const uint8_t *>(stream->constData()) + entry.sourceOffset;
        module.lines = visibleLines(
            decode(codec, ovbaDecompress(data, size_t(stream->size()) - entry.sourceOffset)));
    } catch (const VbaError &error) {
        module.damage = QStringLiteral("module \"%1\": %2").arg(module.name, error.description());
    }
}

std::vector<VbaModule> readModules(const ProjectStreams &streams)
{
    // The dir stream is read first; if it fails, readModules throws and no module is returned.
    const DirStream dir = parseDirStream(ovbaDecompress(streams.dir()));
    const TextCodec codec(true, dir.codePage);
    const std::optional<QByteArray> project = streams.projectText();
    // Without PROJECT the map stays empty and every non-procedural module goes to guessKind.
    const auto kinds =
        project ? projectKinds(decode(codec, *project)) : std::map<QString, VbaModule::Kind>{};
    std::vector<VbaModule> modules;
    for (const DirModule &entry : dir.modules) {
        VbaModule module;
        // The Unicode name is preferred; the code-page name is decoded only when the Unicode one
        // is empty.
        module.name = entry.unicodeName.isEmpty() ? decode(codec, entry.name) : entry.unicodeName;
        if (entry.procedural) {
            module.kind = VbaModule::Kind::Standard;
        } else {
            // The lookup is lowercased to match the keys projectKinds stores.
            const auto named = kinds.find(module.name.toLower());
            module.kind = named != kinds.end() ? named->second : guessKind(module.name);
        }
        readSource(streams, entry, codec, module);
        modules.push_back(std::move(module));
    }
    return modules;
}

} // namespace

QString vbaKindName(VbaModule::Kind kind)
{
    // Document breaks out of the switch, so it and any value outside the enum give "document".
    switch (kind) {
    case VbaModule::Kind::Standard:
        return QStringLiteral("standard");
    case VbaModule::Kind::Class:
        return QStringLiteral("class");
    case VbaModule::Kind::Document:
        break;
    }
    return QStringLiteral("document");
}

QStringList visibleLines(const QString &source)
{
    // For example, "A\r\nB\r\n" splits into "A", "B" and "", and the empty last entry is dropped.
    QStringList lines = source.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the text's closing line break starts no line
    qsizetype header = 0;
    // Only the unbroken run of Attribute lines at the top forms the header; later Attribute lines
    // are left to isMemberAttribute.
    while (header < lines.size() && lines[header].startsWith(QLatin1String("Attribute ")))
        ++header;
    lines.erase(lines.begin(), lines.begin() + header);
    lines.removeIf(isMemberAttribute);
    return lines;
}

std::vector<VbaForm> databaseForms(const Database &database)
{
    std::vector<VbaForm> forms;
    for (const CatalogObject &object : database.objects()) {
        if (object.type == kFormType)
            forms.push_back({object.name, -1});
    }
    // The stable sort ignores case, and catalog order is kept among names that are equal ignoring
    // case.
    std::stable_sort(forms.begin(), forms.end(), [](const VbaForm &a, const VbaForm &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return forms;
}

VbaProject readVbaProject(const Database &database)
{
    VbaProject project;
    try {
        // A database without a project yields null here, and modules stays empty.
        if (const auto streams = ProjectStreams::open(database))
            project.modules = readModules(*streams);
    } catch (const VbaError &error) {
        // Only VbaError is reworded with the database path; an AccessError passes through as it
        // is.
        throw VbaError(QStringLiteral("The VBA project of \"%1\" cannot be read: %2")
                           .arg(database.path(), error.description()));
    }
    project.forms = databaseForms(database);
    for (VbaForm &form : project.forms) {
        const QString moduleName = QStringLiteral("Form_") + form.name;
        // The scan does not stop at a match, so if several document modules match, the last one's
        // index is kept.
        for (size_t i = 0; i < project.modules.size(); ++i) {
            if (project.modules[i].kind == VbaModule::Kind::Document &&
                project.modules[i].name.compare(moduleName, Qt::CaseInsensitive) == 0)
                form.module = int(i);
        }
    }
    return project;
}

} // namespace quarrow
