#include "folderscan.h"

#include "paths.h"

#include <QDir>
#include <QFileInfo>

#include <set>
#include <utility>

#include <sys/stat.h>

namespace quarrow {

namespace {

using FileId = std::pair<dev_t, ino_t>;

bool statPath(const QString &path, struct stat &st)
{
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

// The folder test of the walk: folders marked hidden + system (22), with or
// without the reparse point (1046), are left out. Nothing here carries the
// system mark, so every folder passes; the test stays for its meaning.
bool folderPasses(const QString &folder)
{
    const int attributes = fileAttributes(folder);
    return attributes != 22 && attributes != 1046;
}

QString withoutTrailingSlash(const QString &folder)
{
    return folder.size() > 1 && folder.endsWith(QLatin1Char('/')) ? folder.left(folder.size() - 1)
                                                                  : folder;
}

} // namespace

int fileAttributes(const QString &path)
{
    const QString clean = withoutTrailingSlash(path);
    const QFileInfo info(clean);
    if (!info.exists() && !info.isSymLink())
        return -1;
    int attributes = 0;
    if (info.isDir())
        attributes |= 16;
    else
        attributes |= 32;
    if (info.fileName().startsWith(QLatin1Char('.')))
        attributes |= 2;
    if (info.isSymLink())
        attributes |= 1024;
    return attributes;
}

bool IsExistingFile(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && statPath(path, st) && S_ISREG(st.st_mode);
}

bool HasUnsafeNameChars(const QString &name)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 32 || (u >= 127 && u <= 159))
            return true;
    }
    return false;
}

QStringList ListFilesInFolder(const QString &folder)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QStringList names;
    const QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : entries) {
        if (IsExistingFile(base + name))
            names.append(name);
    }
    return names;
}

void GetSubDirectories2016(QStringList &folders)
{
    std::set<FileId> entered;
    QStringList level = folders;
    folders.clear();
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString &v : std::as_const(level)) {
            struct stat st;
            QDir dir(v);
            if (!statPath(v, st) || !dir.isReadable()) {
                continue; // cannot be listed: dropped with everything below it
            }
            if (!entered.insert({st.st_dev, st.st_ino}).second)
                continue; // reached before through a link
            folders.append(v);
            if (!folderPasses(v))
                continue;
            const QStringList subs = dir.entryList(
                QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &name : subs) {
                if (!HasUnsafeNameChars(name) && folderPasses(v + name))
                    next.append(v + name + QLatin1Char('/'));
            }
        }
        level = std::move(next);
    }
}

bool isAccessFileName(const QString &name)
{
    if (name.startsWith(QLatin1Char('~')))
        return false;
    const QString extension = name.section(QLatin1Char('.'), -1).toUpper();
    return extension == QLatin1String("MDB") || extension == QLatin1String("ACCDB");
}

QStringList collectAccessFiles(const QString &folder)
{
    QStringList files;
    collectFolderFiles(folder, FolderFiles::AccessFiles, [&](const QStringList &found) {
        files += found;
        return true;
    });
    return files;
}

void collectFolderFiles(const QString &folder, FolderFiles which,
                        const std::function<bool(const QStringList &files)> &sink)
{
    QStringList folders{folder + QLatin1Char('/')};
    GetSubDirectories2016(folders);
    for (const QString &f : std::as_const(folders)) {
        const QString base = withoutTrailingSlash(f);
        QStringList files;
        for (const QString &name : ListFilesInFolder(base)) {
            if (name.startsWith(QLatin1Char('~')))
                continue;
            if (which == FolderFiles::AccessFiles && !isAccessFileName(name))
                continue;
            const QString path = base + QLatin1Char('/') + name;
            if (fileAttributes(path) != 34)
                files.append(NormalizeBackslashes(path));
        }
        if (!files.isEmpty() && !sink(files))
            return;
    }
}

} // namespace quarrow
