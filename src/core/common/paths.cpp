#include "paths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quarrow {

bool PathExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.lastModified().isValid();
}

QString FileNameFromPath(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString NormalizeBackslashes(const QString &path)
{
    const bool network = path.startsWith(QLatin1String("//"));
    QString result = network ? path.mid(2) : path;
    while (result.contains(QLatin1String("//")))
        result.replace(QLatin1String("//"), QLatin1String("/"));
    return network ? QStringLiteral("//") + result : result;
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString applicationTitle(const QString &productName)
{
    QString title = productName;
    while (title.size() > 40) {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        title = blank > 0 ? title.left(blank) : title.left(40);
    }
    return title;
}

} // namespace quarrow
