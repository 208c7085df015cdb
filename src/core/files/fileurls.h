#pragma once

#include "search/hitrow.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace quarrow {

// The local paths named by a text/uri-list (RFC 2483: one URI per line, CR LF
// or LF, lines starting with "#" are comments), in their order. Only file
// URIs with no host or the host "localhost" name local paths; others are
// left out. The percent-encoded bytes are decoded as raw file-name bytes, so
// a name that is not valid UTF-8 arrives whole (see fromNativePath).
QStringList localPathsFromUriList(const QByteArray &uriList);

// A file URL carrying the path's exact bytes, for handing a file or folder to
// the desktop's default program.
QUrl localFileUrl(const QString &path);

// The distinct File paths of the hit rows (any range of HitRow) in the order
// of their first appearance (exact, case-sensitive comparison); empty paths
// are left out.
template <typename HitRows> QStringList distinctFilePaths(const HitRows &rows)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const HitRow &row : rows) {
        if (!row.file.isEmpty() && !seen.contains(row.file)) {
            seen.insert(row.file);
            distinct.append(row.file);
        }
    }
    return distinct;
}

} // namespace quarrow
