/*
 * Tests readTermListFile, which reads a text file into a list of terms, one per line. The whole
 * file is decoded as UTF-8 when every byte sequence in it is valid, and as Windows-1252 otherwise.
 * A leading BOM is dropped and lines split at CR LF, LF or CR. Lines that are empty or hold only
 * plain spaces are skipped, and other lines are kept as they are. A missing file, a folder or a
 * pipe throws RuntimeError.
 */
#include "failure.h"
#include "nativepath.h"
#include "terms/termlistfile.h"

#include <sys/stat.h>

#include <cstdio>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

class TermListFileTest : public ::testing::Test
{
protected:
    // Each test gets a fresh folder. write always uses the same file name, so each call overwrites
    // the last file.
    QTemporaryDir dir;
    QString write(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("terms.txt"));
        QFile f(path);
        // EXPECT is used rather than ASSERT because this helper returns a value; on failure the
        // test goes on with whatever file exists.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(TermListFileTest, NonBlankLinesBecomeTermsUnchanged)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QStringList terms;
    };
    // The case with one invalid sequence shows that the choice covers the whole file: a valid é
    // pair reads as two Windows-1252 characters because a later lone E9 is invalid.
    const Case cases[] = {
        {"blank lines skipped, spaces kept",
         "alpha\r\n\r\n   \r\n beta \r\n",
         {QStringLiteral("alpha"), QStringLiteral(" beta ")}},
        {"LF and CR endings, no final break",
         "a\nb\rc",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"tabs are not blank", "\t\n", {QStringLiteral("\t")}},
        {"empty file", "", {}},
        {"pure ASCII", "Smith\nO'Brien\n", {QStringLiteral("Smith"), QStringLiteral("O'Brien")}},
        {"Windows-1252 bytes that are not UTF-8", "caf\xe9 \x80", {QStringLiteral("café €")}},
        {"one invalid sequence makes the whole file Windows-1252",
         "\xc3\xa9\n\xe9\n",
         {QStringLiteral("Ã©"), QStringLiteral("é")}},
        {"valid UTF-8 CJK",
         "\xe6\x9d\xb1\xe4\xba\xac\n\xe5\xa4\xa7\xe9\x98\xaa",
         {QStringLiteral("東京"), QStringLiteral("大阪")}},
        {"valid UTF-8, mixed scripts and every line ending",
         "caf\xc3\xa9\r\n\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0\r"
         "\xf0\x9f\x98\x80\nplain",
         {QStringLiteral("café"), QStringLiteral("Москва"), QStringLiteral("😀"),
          QStringLiteral("plain")}},
        {"UTF-8 lines of spaces skipped, a full-width space is a term",
         "  \n\xe6\x9d\xb1\n \r\n\xe3\x80\x80\n",
         {QStringLiteral("東"), QStringLiteral("\u3000")}},
        {"BOM dropped", "\xef\xbb\xbfx\r\ny", {QStringLiteral("x"), QStringLiteral("y")}},
        {"BOM before CJK", "\xef\xbb\xbf\xe6\x9d\xb1\n", {QStringLiteral("東")}},
        {"BOM and a blank first line", "\xef\xbb\xbf  \nx", {QStringLiteral("x")}},
        {"two colons are one term here", "a::b\n", {QStringLiteral("a::b")}},
    };
    // Every case is written to the same path and read back before the next case.
    for (const Case &c : cases)
        EXPECT_EQ(readTermListFile(write(c.bytes)), c.terms) << c.name;
}

TEST_F(TermListFileTest, MissingAndUnreadableFilesFail)
{
    try {
        readTermListFile(dir.filePath(QStringLiteral("missing.txt")));
        FAIL();
    } catch (const RuntimeError &e) {
        // A missing file gives the description "File not found".
        EXPECT_EQ(e.description(), QStringLiteral("File not found"));
    }
    // A folder exists but cannot be read as a file; a pipe is refused
    // instead of waited on.
    EXPECT_THROW(readTermListFile(dir.path()), RuntimeError);
    // encodeName gives the bytes that mkfifo needs.
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_THROW(readTermListFile(QFile::decodeName(fifo)), RuntimeError);
}

TEST_F(TermListFileTest, FileWhoseNameIsNotUtf8IsRead)
{
    // The name holds the byte E9 alone, which is not valid UTF-8, so fopen creates the file from
    // the raw bytes.
    const QByteArray native = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
    QFile f;
    // QFile takes over the FILE handle and closes it when the QFile is closed.
    ASSERT_TRUE(f.open(std::fopen(native.constData(), "wb"), QIODevice::WriteOnly,
                       QFileDevice::AutoCloseHandle));
    f.write("john\n");
    f.close();
    // fromNativePath gives the escaped text path, which readTermListFile must turn back into the
    // same bytes.
    EXPECT_EQ(readTermListFile(fromNativePath(native)), QStringList{QStringLiteral("john")});
}

} // namespace
} // namespace quarrow
