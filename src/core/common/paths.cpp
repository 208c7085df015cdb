#include "paths.h"

#include "nativepath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace quarrow {

bool PathExists(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(toNativePath(path).constData(), &st) == 0;
}

QString FileNameFromPath(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString NormalizeBackslashes(const QString &path)
{
    // One pass from left to right without overlap: three separators become
    // two, four become two.
    auto collapsePairs = [](QString text) {
        return text.replace(QLatin1String("//"), QLatin1String("/"));
    };
    if (!path.startsWith(QLatin1Char('/')))
        return collapsePairs(path);
    // Here the leading separator is the root, which plays the part of a drive
    // root: its run of separators becomes one, so that root + "/" + name
    // never keeps a doubled separator.
    qsizetype k = 1;
    while (k < path.size() && path.at(k) == QLatin1Char('/'))
        ++k;
    return QLatin1Char('/') + collapsePairs(path.mid(k));
}

QString programFolderFor(const QString &executableFolder)
{
    if (QFileInfo(executableFolder + QStringLiteral("/Samples")).isDir())
        return executableFolder;
    const QString shared = QDir::cleanPath(executableFolder + QStringLiteral("/../share/quarrow"));
    if (QFileInfo(shared).isDir())
        return shared;
    return executableFolder;
}

QString programFolder()
{
    return programFolderFor(QCoreApplication::applicationDirPath());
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
