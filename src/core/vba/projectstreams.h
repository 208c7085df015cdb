#pragma once

#include "dirstream.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace quarrow {

class Database;

// The streams of one stored VBA project, wherever the file keeps them:
// the compressed dir stream, the PROJECT text (absent in Access 97) and one
// stream per module.
class ProjectStreams
{
public:
    virtual ~ProjectStreams() = default;

    virtual QByteArray dir() const = 0;
    virtual std::optional<QByteArray> projectText() const = 0;
    // The module's stream, found by its stream name (or, in Access 97, by
    // its decoded module name); nothing when it is missing.
    virtual std::optional<QByteArray> moduleStream(const DirModule &module,
                                                   const QString &name) const = 0;

    // The project of the database, or null when it keeps none. Throws a
    // VbaError for a storage that is damaged and an AccessError for system
    // tables that cannot be read.
    static std::unique_ptr<ProjectStreams> open(const Database &database);
};

// The entries of an MSysModules2 Module blob: an 8-byte prefix, then
// entries of a name (byte length with its NUL, UTF-16 with NUL), a u32
// length and the data. Throws a VbaError when an entry runs past the end.
std::vector<std::pair<QString, QByteArray>> modules2Entries(const QByteArray &blob);

} // namespace quarrow
