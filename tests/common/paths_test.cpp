/*
 * Tests small path helpers. PathExists checks for a file or folder, and NormalizeBackslashes
 * collapses doubled slashes. FileNameFromPath takes the last part of a path, and applicationTitle
 * shortens a title. programFolderFor picks the data folder from the executable's folder and the
 * folders around it.
 */
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace quarrow {
namespace {

TEST(Paths, PathExistsForFilesAndFoldersOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.mdb"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(PathExists(file));
    EXPECT_TRUE(PathExists(dir.path()));
    EXPECT_FALSE(PathExists(dir.filePath(QStringLiteral("missing.mdb"))));
    // An empty path is not taken to mean the current folder.
    EXPECT_FALSE(PathExists(QString()));
}

TEST(Paths, NormalizeBackslashes)
{
    // Pairs of slashes are replaced from left to right in a single pass, and a leading run
    // collapses to a single root slash.
    const std::pair<const char *, const char *> cases[] = {
        {"C://x///y.mdb", "C:/x//y.mdb"},   // one pass without overlap: three become two
        {"/data////x.mdb", "/data//x.mdb"}, // four become two
        {"/data//x.mdb", "/data/x.mdb"},    // a folder + "/" + name
        {"//x.mdb", "/x.mdb"},              // the root folder + "/" + name
        {"////srv/d.mdb", "/srv/d.mdb"},    // a leading run becomes the root
        {"///", "/"},
        {"/a/b.mdb", "/a/b.mdb"},
        {"a//b.mdb", "a/b.mdb"},
        {"", ""},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(NormalizeBackslashes(QString::fromUtf8(path)), QString::fromUtf8(expected))
            << path;
}

TEST(Paths, FileNameFromPathKeepsWhatFollowsTheLastSeparator)
{
    EXPECT_EQ(FileNameFromPath(QStringLiteral("/data/sub/x y.accdb")), QStringLiteral("x y.accdb"));
    EXPECT_EQ(FileNameFromPath(QStringLiteral("plain.mdb")), QStringLiteral("plain.mdb"));
    // A trailing slash leaves an empty name.
    EXPECT_EQ(FileNameFromPath(QStringLiteral("/data/")), QString());
    // Only '/' separates parts, so a backslash stays inside the name.
    EXPECT_EQ(FileNameFromPath(QStringLiteral("a\\b.mdb")), QStringLiteral("a\\b.mdb"));
}

TEST(Paths, ApplicationTitleCutsLongNamesAtWordBoundaries)
{
    EXPECT_EQ(applicationTitle(QStringLiteral("Quarrow")), QStringLiteral("Quarrow"));
    const QString forty = QString(40, QLatin1Char('x'));
    // Forty characters are kept as they are, so the limit is 40.
    EXPECT_EQ(applicationTitle(forty), forty);
    const QString longName =
        QStringLiteral("Quarrow Access Text Finder for Many Database Files At Once");
    const QString title = applicationTitle(longName);
    EXPECT_LE(title.size(), 40);
    // The cut falls at the last space that keeps the title within 40, with the space dropped. The
    // kept text is 35 characters, and adding the next word would make 44.
    EXPECT_EQ(title, QStringLiteral("Quarrow Access Text Finder for Many"));
    // A name with no space is cut hard at 40.
    EXPECT_EQ(applicationTitle(QString(50, QLatin1Char('y'))).size(), 40);
}

TEST(Paths, ProgramFolderIsBesideTheExecutableOrInTheSharedFolderOfItsPrefix)
{
    struct Layout {
        std::vector<const char *> folders; // made under a fresh root
        const char *executable;            // the executable's folder
        const char *expected;              // the program folder
    };
    // A Samples folder beside the executable wins. Otherwise the program's folder under the
    // sibling share folder is used when it exists, even without Samples. Failing both, the
    // executable's own folder is used.
    const Layout layouts[] = {
        {{"build/bin/Samples"}, "build/bin", "build/bin"},          // a build tree
        {{"usr/bin", "usr/share/quarrow/Samples"}, "usr/bin", "usr/share/quarrow"}, // installed
        {{"usr/bin", "usr/share/quarrow"}, "usr/bin", "usr/share/quarrow"},
        {{"opt/q/Samples", "opt/share/quarrow"}, "opt/q", "opt/q"}, // its own folder first
        {{"usr/bin", "usr/share"}, "usr/bin", "usr/bin"},           // nothing installed
    };
    for (const Layout &layout : layouts) {
        // Each layout gets a fresh root, so folders from one layout cannot affect another.
        QTemporaryDir root;
        for (const char *folder : layout.folders)
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromUtf8(folder)));
        const QString executable = root.filePath(QString::fromUtf8(layout.executable));
        EXPECT_EQ(programFolderFor(executable), root.filePath(QString::fromUtf8(layout.expected)))
            << layout.executable << " under " << layout.folders.back();
    }
}

} // namespace
} // namespace quarrow
