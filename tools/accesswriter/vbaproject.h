#pragma once

// The VBA project of a database as Access 2002+ keeps it in MSysAccessStorage:
// a tree of storages and streams holding PROJECT, PROJECTwm, _VBA_PROJECT,
// the compressed dir stream and one stream of compressed source per module.

#include "databasedesign.h"

#include <vector>

namespace quarrow {

// MS-OVBA compression of `data`: signature byte 0x01, then chunks of at most
// 4096 decompressed bytes (raw chunks where compression would not fit).
QByteArray ovbaCompress(const QByteArray &data);

struct StorageNode
{
    qint32 id = 0;
    qint32 parentId = 0;
    QString name;
    bool stream = false;
    QByteArray data;
};

// The MSysAccessStorage rows: ROOT (id 1), SCRATCH (id 2), the Access folders
// and, when the design has modules (or form/report modules), the VBA project.
// Sets `error` when the source cannot be stored in the code page.
std::vector<StorageNode> accessStorageNodes(const DatabaseDesign &design, QString *error);

// The Access 2000 form of the same tree (without ROOT and SCRATCH): a
// compound file, as MSysAccessObjects holds it.
QByteArray accessObjectsCompoundFile(const DatabaseDesign &design, QString *error);

// Access 97 keeps the project in MSysModules2: a row per module (Module
// blob with its _VBA_MODULE stream), a row MSysDb with _VBA_PROJECT and the
// dir stream, and an empty row Lock. No rows when there are no modules.
std::vector<ColumnDesign> msysModules2Columns();
std::vector<Row> msysModules2Rows(const DatabaseDesign &design, QString *error);

// The module name as the project knows it: Form_/Report_ + name for
// document modules.
QString vbaModuleName(const ModuleDesign &module);

} // namespace quarrow
