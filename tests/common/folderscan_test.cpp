/*
 * Tests the folder walk and the single-path file tests on real temporary trees.
 * GetSubDirectories2016 grows a list of folders level by level, and collectAccessFiles and
 * collectFolderFiles gather files under a root. IsExistingFile, PathExists, fileAttributes,
 * HasUnsafeNameChars and ListFilesInFolder each look at one path. The fixture makes entries either
 * through Qt with UTF-8 names or through POSIX calls with raw byte names, so names that are not
 * UTF-8 reach the disk unchanged. The scan returns such names in the escaped form that
 * fromNativePath makes, and the tests pass those paths straight back to the file tests.
 */
#include "files/folderscan.h"
#include "nativepath.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarrow {
namespace {

class FolderScanTest : public ::testing::Test
{
protected:
    // Each test gets a fresh folder, which TearDown removes.
    QTemporaryDir root;

    // Qt's own removal cannot reach names that are not UTF-8.
    void TearDown() override
    {
        std::filesystem::remove_all(toNativePath(root.path()).toStdString());
    }

    QString path(const QString &relative) const
    {
        // Joins with '/' only; relative may hold subfolders.
        return root.path() + QLatin1Char('/') + relative;
    }
    void file(const char *relative)
    {
        const QString p = path(QString::fromUtf8(relative));
        // Parent folders are made first, so a name such as "sub/deep.accdb" can be opened in one
        // call.
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        // Opening for writing creates an empty file, and the QFile closes it on return.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << relative;
    }
    void folder(const char *relative) { QDir().mkpath(path(QString::fromUtf8(relative))); }
    // Names as bytes, which need not be UTF-8.
    QByteArray nativePath(const QByteArray &relative) const
    {
        // Keeps the root as its native bytes and appends the relative bytes untouched.
        return toNativePath(root.path()) + '/' + relative;
    }
    void nativeFolder(const QByteArray &relative)
    {
        // Mode 0700 lets the owner list and enter the folder; the call fails if the name already
        // exists.
        ASSERT_EQ(::mkdir(nativePath(relative).constData(), 0700), 0) << relative.constData();
    }
    void nativeFile(const QByteArray &relative)
    {
        // O_EXCL makes the call fail when the name already exists, so a clash between test names
        // shows as a failure.
        const int fd = ::open(nativePath(relative).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << relative.constData();
        ::close(fd);
    }
};

TEST_F(FolderScanTest, LevelOrderWithNameOrderWithinALevel)
{
    folder("A/A1");
    folder("B/B1");
    folder(".hidden");
    // The list starts with just the root, with a trailing slash, and the call appends every folder
    // below it.
    QStringList folders{root.path() + QLatin1Char('/')};
    GetSubDirectories2016(folders);
    const QString r = root.path() + QLatin1Char('/');
    // Each level is sorted by name before the next level starts. ".hidden" sorts before capitals,
    // and hidden folders are included.
    EXPECT_EQ(folders, (QStringList{r, r + QStringLiteral(".hidden/"), r + QStringLiteral("A/"),
                                    r + QStringLiteral("B/"), r + QStringLiteral("A/A1/"),
                                    r + QStringLiteral("B/B1/")}));
}

TEST_F(FolderScanTest, CollectsAccessFilesByTheNameRules)
{
    for (const char *name :
         {"a.mdb", "report.MDB", "X.AcCdB", "a.b.mdb", "mdb", "~$x.accdb", "data.mdb.old",
          "notes.txt", ".hidden.mdb", "sub/deep.accdb", "Документы/отчёт.mdb"})
        file(name);
    const QString r = root.path() + QLatin1Char('/');
    // Files in the root come first, in code-unit order where capitals sort before lower case, then
    // the files of each subfolder. Names starting with "~$" or a dot are left out, while the bare
    // name "mdb" is taken.
    EXPECT_EQ(collectAccessFiles(root.path()),
              (QStringList{r + QStringLiteral("X.AcCdB"), r + QStringLiteral("a.b.mdb"),
                           r + QStringLiteral("a.mdb"), r + QStringLiteral("mdb"),
                           r + QStringLiteral("report.MDB"), r + QStringLiteral("sub/deep.accdb"),
                           r + QStringLiteral("Документы/отчёт.mdb")}));
    // Scanning twice gives every file twice: the caller appends, nothing dedupes.
    EXPECT_EQ(collectAccessFiles(root.path()).size(), 7);
}

TEST_F(FolderScanTest, NamesThatAreNotUtf8AreFoundAndReachTheirFiles)
{
    // The folders are made first so that nativeFile can create files inside them.
    nativeFolder("d\xE9p");
    nativeFolder("ctl\x01");
    // Names include a newline and a leading dash, and one folder's name holds the byte 0x01.
    for (const QByteArray name : {"caf\xE9.mdb", "new\nline.mdb", "-dash.mdb", "\xFF.accdb",
                                  "d\xE9p/x.mdb", "ctl\x01/y.mdb"})
        nativeFile(name);
    const QString r = root.path() + QLatin1Char('/');
    const QStringList found = collectAccessFiles(root.path());
    // Name order by UTF-16 code units: an escaped byte (U+DCxx) after ASCII.
    // A folder whose name holds a control character is left out, as always.
    EXPECT_EQ(
        found,
        (QStringList{r + QStringLiteral("-dash.mdb"), r + QString::fromUtf16(u"caf\xDCE9.mdb"),
                     r + QStringLiteral("new\nline.mdb"), r + QString::fromUtf16(u"\xDCFF.accdb"),
                     r + QString::fromUtf16(u"d\xDCE9p/x.mdb")}));
    // Each escaped path must still reach its file, so the file tests turn it back into the
    // original bytes.
    for (const QString &p : found) {
        EXPECT_TRUE(IsExistingFile(p)) << displayPath(p).toStdString();
        EXPECT_TRUE(PathExists(p)) << displayPath(p).toStdString();
        // An ordinary file gives 32, the same value as in FileTestsAndAttributes.
        EXPECT_EQ(fileAttributes(p), 32) << displayPath(p).toStdString();
    }
    // A folder gives 16, here reached through an escaped name.
    EXPECT_EQ(fileAttributes(r + QString::fromUtf16(u"d\xDCE9p")), 16);
    EXPECT_EQ(ListFilesInFolder(r + QString::fromUtf16(u"d\xDCE9p")),
              QStringList{QStringLiteral("x.mdb")});
    EXPECT_FALSE(PathExists(r + QString::fromUtf16(u"caf\xE9.mdb"))) << "é is not the byte E9";
}

TEST_F(FolderScanTest, UnreadableFolderIsDroppedSilently)
{
    // Permission bits do not stop root, so the test cannot make an unreadable folder.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    file("open/a.mdb");
    file("closed/b.mdb");
    file("closed/inner/c.mdb");
    // With owner write only, the folder can be neither listed nor entered, so closed/b.mdb and
    // everything under closed/inner are lost with no error.
    QFile::setPermissions(path(QStringLiteral("closed")), QFileDevice::WriteOwner);
    const QStringList files = collectAccessFiles(root.path());
    // Permissions are restored before any check, so TearDown can remove the folder even if the
    // expectation fails.
    QFile::setPermissions(path(QStringLiteral("closed")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(files, QStringList{path(QStringLiteral("open/a.mdb"))});
}

TEST_F(FolderScanTest, SymlinkLoopsEnd)
{
    file("a/x.mdb");
    // a/back points to the root and a/self to its own folder; the walk must still end and list
    // x.mdb once.
    ASSERT_TRUE(QFile::link(root.path(), path(QStringLiteral("a/back"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("a")), path(QStringLiteral("a/self"))));
    EXPECT_EQ(collectAccessFiles(root.path()), QStringList{path(QStringLiteral("a/x.mdb"))});
}

TEST_F(FolderScanTest, FileTestsAndAttributes)
{
    file("f.mdb");
    file(".h.mdb");
    EXPECT_TRUE(IsExistingFile(path(QStringLiteral("f.mdb"))));
    EXPECT_FALSE(IsExistingFile(root.path()));
    EXPECT_FALSE(IsExistingFile(path(QStringLiteral("missing.mdb"))));
    EXPECT_FALSE(IsExistingFile(QString()));
    EXPECT_EQ(fileAttributes(path(QStringLiteral("f.mdb"))), 32);
    // A name starting with a dot adds 2 to the value of a plain file.
    EXPECT_EQ(fileAttributes(path(QStringLiteral(".h.mdb"))), 34);
    EXPECT_EQ(fileAttributes(root.path()), 16);
    // A path that does not exist gives -1.
    EXPECT_EQ(fileAttributes(path(QStringLiteral("missing.mdb"))), -1);
    ASSERT_TRUE(
        QFile::link(path(QStringLiteral("missing.mdb")), path(QStringLiteral(".dangling"))));
    ASSERT_TRUE(QFile::link(root.path(), path(QStringLiteral("up"))));
    // A link adds 1024; a dangling link still counts as a file, and its dot name adds 2.
    EXPECT_EQ(fileAttributes(path(QStringLiteral(".dangling"))), 1024 + 32 + 2);
    // A link to a folder gives 1024 plus 16, with no 2 because "up" does not start with a dot.
    EXPECT_EQ(fileAttributes(path(QStringLiteral("up"))), 1024 + 16);
    EXPECT_TRUE(HasUnsafeNameChars(QStringLiteral("a\tb")));
    // U+0085 is a C1 control character and counts as unsafe, like a tab; Cyrillic letters do not.
    EXPECT_TRUE(HasUnsafeNameChars(QStringLiteral("a\u0085b")));
    EXPECT_FALSE(HasUnsafeNameChars(QStringLiteral("Документы")));
    // Only file names are listed, sorted, with dot names included; folders are not listed.
    EXPECT_EQ(ListFilesInFolder(root.path()),
              (QStringList{QStringLiteral(".h.mdb"), QStringLiteral("f.mdb")}));
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(ListFilesInFolder(path(QStringLiteral("nope"))).isEmpty());
}

// One tree with a hidden folder, a folder the user may not read, a link back
// to the root and a second link to a folder already walked; both choices of
// files, folder by folder.
TEST_F(FolderScanTest, CollectFolderFilesByChoiceAndFolder)
{
    for (const char *name : {"b.mdb", "a.txt", "~$lock.laccdb", ".hidden.mdb", ".h/x.accdb",
                             "sub/c.MDB", "sub/d.doc", "sub/deep/e.mdb"})
        file(name);
    // "loop" leads back to the root, and "zlink" leads to sub, which is walked anyway.
    ASSERT_TRUE(QFile::link(root.path(), path(QStringLiteral("loop"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("sub")), path(QStringLiteral("zlink"))));
    const bool unreadable = ::geteuid() != 0; // root reads every folder
    if (unreadable) {
        file("closed/f.mdb");
        QFile::setPermissions(path(QStringLiteral("closed")), QFileDevice::WriteOwner);
    }
    auto under = [&](std::initializer_list<const char *> names) {
        QStringList paths;
        for (const char *n : names)
            paths.append(path(QString::fromUtf8(n)));
        return paths;
    };
    // For both choices, "~$" and dot file names drop out and the hidden folder .h is still walked.
    // Neither link nor the unreadable folder adds a file or a sink call.
    const struct
    {
        FolderFiles which;
        QStringList files;
        // The number of sink calls, one per folder that yielded files here.
        int folders;
    } cases[] = {
        {FolderFiles::AccessFiles, under({"b.mdb", ".h/x.accdb", "sub/c.MDB", "sub/deep/e.mdb"}),
         4},
        {FolderFiles::AnyFile,
         under({"a.txt", "b.mdb", ".h/x.accdb", "sub/c.MDB", "sub/d.doc", "sub/deep/e.mdb"}), 4},
    };
    for (const auto &c : cases) {
        QStringList files;
        int folders = 0;
        // The sink gets the files of one folder per call, and returning true asks for more.
        collectFolderFiles(root.path(), c.which, [&](const QStringList &found) {
            files += found;
            ++folders;
            return true;
        });
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(folders, c.folders);
    }
    int calls = 0;
    // The sink returns false on its second call, which ends the walk even though four folders hold
    // files.
    collectFolderFiles(root.path(), FolderFiles::AnyFile,
                       [&](const QStringList &) { return ++calls < 2; });
    EXPECT_EQ(calls, 2) << "a sink that says stop ends the collection";
    // Restored so that TearDown can remove the folder.
    if (unreadable)
        QFile::setPermissions(path(QStringLiteral("closed")), QFileDevice::ReadOwner |
                                                                  QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner);
}

} // namespace
} // namespace quarrow
