#pragma once

#include <QString>
#include <QStringList>

namespace quarrow {

// The term list as the settings value "FindSets": "::" before every entry,
// all joined, no escaping ('red', 'blue car' -> "::red::blue car"). The empty
// list is the empty text.
QString joinFindSets(const QStringList &terms);

// The pieces of a stored "FindSets" value: split at every "::" from left to
// right, empty pieces included (the caller skips them). An entry that held
// "::" therefore comes back as several entries.
QStringList splitFindSets(const QString &stored);

} // namespace quarrow
