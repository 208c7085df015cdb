/*
 * Walks folders with the POSIX directory and stat calls and reports files and attributes in the
 * Windows terms that the folder rules use. GetSubDirectories2016 builds the level-order folder
 * list, ListFilesInFolder lists each folder's files, and collectFolderFiles filters them by name
 * and fileAttributes before handing each folder's batch to the sink. Paths reach the system
 * through toNativePath and names come back through fromNativePath, so escaped bytes survive the
 * round trip.
 */
#include "folderscan.h"

#include "nativepath.h"
#include "paths.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace quarrow {

namespace {

using FileId = std::pair<dev_t, ino_t>;

bool statPath(const QString &path, struct stat &st)
{
    return ::stat(toNativePath(path).constData(), &st) == 0;
}

bool lstatPath(const QString &path, struct stat &st)
{
    return ::lstat(toNativePath(path).constData(), &st) == 0;
}

struct DirCloser
{
    // Lets DirHandle close the folder on every way out, including the continues in the walk.
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle openFolder(const QString &folder)
{
    return DirHandle(::opendir(toNativePath(folder).constData()));
}

// The names in an open folder but "." and "..", in name order (UTF-16 code
// unit order, as Qt sorts names). Names that are not valid UTF-8 come back
// with their bytes escaped, so that every name can be opened again.
QStringList entryNames(DIR *dir)
{
    QStringList names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(fromNativePath(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isFolder(const QString &path)
{
    struct stat st;
    return statPath(path, st) && S_ISDIR(st.st_mode);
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
    struct stat st;
    if (clean.isEmpty() || !lstatPath(clean, st))
        return -1;
    int attributes = 0;
    if (S_ISLNK(st.st_mode)) {
        // lstat sees the link itself; the stat below replaces st with the target's, so a link to a
        // folder gets 1024 | 16 = 1040.
        attributes |= 1024;
        // A link that leads nowhere counts as a file.
        if (!statPath(clean, st))
            st.st_mode = S_IFREG;
    }
    attributes |= S_ISDIR(st.st_mode) ? 16 : 32;
    // Example: "/home/u/.cfg/" loses its slash and, as a folder, gives 16 | 2 = 18; "/" keeps its
    // slash, ends in an empty name and is not hidden.
    if (clean.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.')))
        attributes |= 2;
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
    const DirHandle dir = openFolder(folder);
    if (!dir)
        return {};
    QStringList names;
    for (const QString &name : entryNames(dir.get())) {
        // Entries are tested by full path, so links to files count, while folders, sockets and
        // broken links do not.
        if (IsExistingFile(base + name))
            names.append(name);
    }
    return names;
}

void GetSubDirectories2016(QStringList &folders)
{
    std::set<FileId> entered;
    QStringList level = folders;
    // The output is rebuilt from scratch: a given folder reappears only if it can be opened, and
    // duplicates among the given folders are kept once through the inode set.
    folders.clear();
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString &v : std::as_const(level)) {
            struct stat st;
            const DirHandle dir = openFolder(v);
            if (!dir || !statPath(v, st))
                continue; // cannot be listed: dropped with everything below it
            if (!entered.insert({st.st_dev, st.st_ino}).second)
                continue; // reached before through a link
            // A folder is listed before the folder test, so one that fails the test still appears,
            // but its sub-folders are not taken.
            folders.append(v);
            if (!folderPasses(v))
                continue;
            for (const QString &name : entryNames(dir.get())) {
                const QString sub = v + name;
                // isFolder follows links, so a link to a folder is walked and the inode set stops
                // any loop; names with control characters are never descended.
                if (!HasUnsafeNameChars(name) && isFolder(sub) && folderPasses(sub))
                    next.append(sub + QLatin1Char('/'));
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
        // Always true, so the whole tree is collected.
        return true;
    });
    return files;
}

void collectFolderFiles(const QString &folder, FolderFiles which,
                        const std::function<bool(const QStringList &files)> &sink)
{
    // The walk builds sub-paths as folder plus name and needs the trailing "/"; each folder loses
    // it again before its files are listed.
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
            // Only an exact 34, a hidden regular file, is left out.
            if (fileAttributes(path) != 34)
                files.append(NormalizeBackslashes(path));
        }
        // Folders with no files never reach the sink; a false from it stops the walk before the
        // next folder is listed.
        if (!files.isEmpty() && !sink(files))
            return;
    }
}

} // namespace quarrow
