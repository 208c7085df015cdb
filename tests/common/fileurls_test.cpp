/*
 * Tests the conversions between text/uri-list data and local paths. localPathsFromUriList keeps
 * only file URLs with no host or with localhost, and it decodes their percent escapes through the
 * native path decoding. localFileUrl encodes a path so that decoding gives back the same path.
 * distinctFilePaths picks the unique file names out of search hit rows.
 */
#include "files/fileurls.h"
#include "nativepath.h"
#include "search/hitrow.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

// fromNativePath turns raw bytes into the text form paths take here, so a byte that is not UTF-8
// can be compared as text.
QString native(const QByteArray &bytes)
{
    return fromNativePath(bytes);
}

TEST(FileUrls, LocalPathsFromUriList)
{
    const QByteArray list = "# a comment\r\n"
                            "file:///tmp/a%20b.mdb\r\n"
                            "http://example.com/x.mdb\r\n"
                            "file://localhost/srv/c.accdb\r\n"
                            "file://otherhost/srv/d.mdb\r\n"
                            "file:///data/caf%E9.mdb\r\n"
                            "file:///data/%D0%94.mdb\n"
                            "\r\n"
                            "file:///data/folder/";
    // Comment lines, other schemes, other hosts and empty lines drop out. A lone LF also ends an
    // entry, and %E9 decodes to the same text as the raw byte E9.
    EXPECT_EQ(localPathsFromUriList(list),
              (QStringList{QStringLiteral("/tmp/a b.mdb"), QStringLiteral("/srv/c.accdb"),
                           native("/data/caf\xE9.mdb"), QStringLiteral("/data/Д.mdb"),
                           QStringLiteral("/data/folder/")}));
}

TEST(FileUrls, LocalFileUrlCarriesTheExactBytes)
{
    for (const QString &path : {QStringLiteral("/tmp/a b#1%2?.mdb"), native("/data/caf\xE9.mdb"),
                                QStringLiteral("/data/Документы/отчёт.accdb")}) {
        const QUrl url = localFileUrl(path);
        EXPECT_TRUE(url.isValid()) << url.toString().toStdString();
        EXPECT_TRUE(url.isLocalFile());
        // toEncoded gives the escaped bytes, and parsing them back must give the same path,
        // including '#', '%', '?' and bytes that are not UTF-8.
        EXPECT_EQ(localPathsFromUriList(url.toEncoded()), QStringList{path});
    }
}

TEST(FileUrls, DistinctFilePathsInOrderOfFirstAppearance)
{
    std::vector<HitRow> rows;
    for (const char *file : {"/b.mdb", "/a.mdb", "/b.mdb", "", "/A.mdb", "/a.mdb", "/c.mdb"})
        rows.push_back(HitRow{QString::fromUtf8(file), {}, {}, {}});
    // Empty names are skipped and the comparison is case sensitive, so /A.mdb and /a.mdb both
    // stay.
    EXPECT_EQ(distinctFilePaths(rows),
              (QStringList{QStringLiteral("/b.mdb"), QStringLiteral("/a.mdb"),
                           QStringLiteral("/A.mdb"), QStringLiteral("/c.mdb")}));
}

} // namespace
} // namespace quarrow
