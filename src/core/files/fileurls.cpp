/*
 * Converts between file URIs and local paths byte by byte: a text/uri-list is parsed line by line
 * into paths, and a path becomes a percent-encoded file URL.
 */
#include "fileurls.h"

#include "nativepath.h"
#include "search/hitrow.h"

#include <QSet>

namespace quarrow {

QStringList localPathsFromUriList(const QByteArray &uriList)
{
    QStringList paths;
    for (QByteArray line : uriList.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (!line.left(7).toLower().startsWith("file://"))
            continue;
        QByteArray rest = line.mid(7);
        // file:///path, file://localhost/path; any other host is not local.
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArray host = rest.left(slash);
        if (!host.isEmpty() && host.toLower() != "localhost")
            continue;
        rest = rest.mid(slash);
        const qsizetype query = rest.indexOf('?');
        const qsizetype fragment = rest.indexOf('#');
        qsizetype end = rest.size();
        if (query >= 0)
            end = qMin(end, query);
        if (fragment >= 0)
            end = qMin(end, fragment);
        // The query and fragment are cut off before decoding, so an encoded "%3F" or "%23" stays
        // in the name as "?" or "#".
        paths.append(fromNativePath(QByteArray::fromPercentEncoding(rest.left(end))));
    }
    return paths;
}

QUrl localFileUrl(const QString &path)
{
    const QByteArray encoded = toNativePath(path).toPercentEncoding("/");
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + encoded, QUrl::StrictMode);
}

} // namespace quarrow
