#include "failure.h"
#include "terms/termlistfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

class TermListFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString write(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("terms.txt"));
        QFile f(path);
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
    const Case cases[] = {
        {"blank lines skipped, spaces kept",
         "alpha\r\n\r\n   \r\n beta \r\n",
         {QStringLiteral("alpha"), QStringLiteral(" beta ")}},
        {"LF and CR endings, no final break",
         "a\nb\rc",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"tabs are not blank", "\t\n", {QStringLiteral("\t")}},
        {"empty file", "", {}},
        {"Windows-1252 bytes", "caf\xe9 \x80", {QStringLiteral("café €")}},
        {"BOM stays part of the first line", "\xef\xbb\xbfx", {QStringLiteral("ï»¿x")}},
        {"two colons are one term here", "a::b\n", {QStringLiteral("a::b")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readTermListFile(write(c.bytes)), c.terms) << c.name;
}

TEST_F(TermListFileTest, MissingAndUnreadableFilesFail)
{
    try {
        readTermListFile(dir.filePath(QStringLiteral("missing.txt")));
        FAIL();
    } catch (const RuntimeError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("File not found"));
    }
    // A folder exists but cannot be read as a file.
    EXPECT_THROW(readTermListFile(dir.path()), RuntimeError);
}

} // namespace
} // namespace quarrow
