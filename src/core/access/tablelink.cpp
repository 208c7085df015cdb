#include "tablelink.h"

#include "database.h"
#include "nativepath.h"

#include <QStringList>

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quarrow {

namespace {

// The connect string's segments, split at ";" outside braces.
QStringList connectSegments(const QString &connect)
{
    QStringList segments;
    QString current;
    int depth = 0;
    for (const QChar c : connect) {
        if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}') && depth > 0)
            --depth;
        if (c == QLatin1Char(';') && depth == 0) {
            segments << current;
            current.clear();
        } else {
            current += c;
        }
    }
    segments << current;
    return segments;
}

bool isFileOrLink(const QString &path)
{
    struct stat st;
    return ::stat(toNativePath(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The names in `folder` that equal `name` but for case, in a fixed order.
QStringList namesIgnoringCase(const QString &folder, const QString &name)
{
    QStringList names;
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(toNativePath(folder).constData()),
                                                   ::closedir);
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QString entryName =
            fromNativePath(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        if (entryName.compare(name, Qt::CaseInsensitive) == 0)
            names << entryName;
    }
    names.sort();
    return names;
}

QString currentFolder()
{
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return QStringLiteral("/");
    return fromNativePath(buffer, qsizetype(std::strlen(buffer)));
}

QString withTrailingSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

TableLink tableLinkOf(const CatalogObject &object)
{
    TableLink link;
    link.name = object.name;
    link.foreignName = object.foreignName.isEmpty() ? object.name : object.foreignName;
    link.path = object.database.isEmpty() ? connectValue(object.connect, QStringLiteral("DATABASE"))
                                          : object.database;
    // The connect string opens with the kind of source, empty for Access:
    // ";DATABASE=…", "MS Access;PWD=…;DATABASE=…", "Excel 8.0;HDR=YES;…".
    // A first segment holding "=" is a setting, not a kind, and is never shown.
    const QString kind = connectSegments(object.connect).value(0).trimmed();
    if (object.type == 4 || kind.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0) {
        link.kind = TableLink::Kind::Odbc;
        link.path.clear();
        link.dataSource = connectValue(object.connect, QStringLiteral("DSN"));
        if (link.dataSource.isEmpty())
            link.dataSource =
                linkedFileName(connectValue(object.connect, QStringLiteral("FILEDSN")));
    } else if (!kind.isEmpty() && !kind.contains(QLatin1Char('=')) &&
               kind.compare(QLatin1String("MS Access"), Qt::CaseInsensitive) != 0) {
        link.kind = TableLink::Kind::Other;
        link.kindName = kind;
    }
    return link;
}

QString connectValue(const QString &connect, const QString &key)
{
    const QStringList segments = connectSegments(connect);
    for (const QString &segment : segments) {
        const qsizetype equals = segment.indexOf(QLatin1Char('='));
        if (equals < 0 || segment.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = segment.mid(equals + 1).trimmed();
        if (value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}')))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

QString linkedFileName(const QString &stored)
{
    const qsizetype cut =
        std::max(stored.lastIndexOf(QLatin1Char('\\')), stored.lastIndexOf(QLatin1Char('/')));
    return stored.mid(cut + 1);
}

bool isWindowsPath(const QString &stored)
{
    const bool drive =
        stored.size() >= 2 && stored.at(1) == QLatin1Char(':') && stored.at(0).isLetter();
    return drive || stored.contains(QLatin1Char('\\'));
}

LinkedFileSearch locateLinkedFile(const QString &stored, const QString &folder)
{
    LinkedFileSearch search;
    search.folder = withTrailingSlash(folder);
    search.fileName = linkedFileName(stored);
    if (stored.isEmpty())
        return search;
    if (!isWindowsPath(stored)) {
        search.triedPath = stored.startsWith(QLatin1Char('/')) ? stored : search.folder + stored;
        if (isFileOrLink(search.triedPath)) {
            search.found = search.triedPath;
            return search;
        }
    }
    if (search.fileName.isEmpty() || search.fileName == QLatin1String(".") ||
        search.fileName == QLatin1String(".."))
        return search;
    if (isFileOrLink(search.folder + search.fileName)) {
        search.found = search.folder + search.fileName;
        return search;
    }
    const QStringList names = namesIgnoringCase(search.folder, search.fileName);
    for (const QString &name : names) {
        if (isFileOrLink(search.folder + name)) {
            search.found = search.folder + name;
            break;
        }
    }
    return search;
}

QString folderOfFile(const QString &path)
{
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : withTrailingSlash(currentFolder()) + path;
    return absolute.left(absolute.lastIndexOf(QLatin1Char('/')) + 1);
}

QString canonicalFilePath(const QString &path)
{
    char *real = ::realpath(toNativePath(path).constData(), nullptr);
    if (!real)
        return QString();
    const QString result = fromNativePath(real, qsizetype(std::strlen(real)));
    std::free(real);
    return result;
}

} // namespace quarrow
