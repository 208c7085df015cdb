#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quarrow {

class Database;

// One module of a VBA project: its name as the editor shows it, its kind and
// its source lines as the editor numbers them (hidden Attribute lines left
// out; lines[0] is line 1).
struct VbaModule
{
    enum class Kind { Standard, Class, Document };

    QString name;
    Kind kind = Kind::Standard;
    QStringList lines;
    // Why the source could not be read, or empty. A module of a compiled-only
    // project (MDE, ACCDE) has no lines and no damage.
    QString damage;
};

// One form of the database and the index of its module in the project's
// modules, or -1 when the form has none.
struct VbaForm
{
    QString name;
    int module = -1;
};

// What a database holds of VBA: the project's modules in project order and
// every form in the order Access's AllForms collection gives them (by name,
// letter case ignored).
struct VbaProject
{
    std::vector<VbaModule> modules;
    std::vector<VbaForm> forms;
};

// "standard", "class" or "document".
QString vbaKindName(VbaModule::Kind kind);

// Reads the VBA project kept in the open database: from MSysAccessStorage
// (2002-2003 .mdb and every .accdb), from the compound file split over
// MSysAccessObjects rows (Access 2000 format) or from MSysModules2 (Access
// 97). A database without a project gives no modules. The project's bytes
// are read and decompressed once; the result owns everything.
//
// Throws a VbaError when the project's storage, dir stream or compound file
// is damaged, and an AccessError when the system tables cannot be read. A
// module whose source alone is broken keeps its name and carries the damage.
// Same thread rules as the Database.
VbaProject readVbaProject(const Database &database);

// The lines of decoded module source as the VBA editor shows and numbers
// them: split at CR LF, the module header's Attribute lines and the member
// attribute lines ("Attribute Name.VB_..." after a declaration) left out.
QStringList visibleLines(const QString &source);

// Only the forms of the database, in AllForms order, without their modules.
std::vector<VbaForm> databaseForms(const Database &database);

} // namespace quarrow
