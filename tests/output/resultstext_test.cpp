#include "failure.h"
#include "output/resultstext.h"
#include "printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace quarrow {
namespace {

HitRow row(const char *file, const char *text, const char *table, const char *field)
{
    return {QString::fromUtf8(file), QString::fromUtf8(text), QString::fromUtf8(table),
            QString::fromUtf8(field)};
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

TEST(ResultsTextTest, LinesHoldTheNonEmptyCellsEachFollowedByATab)
{
    struct Case
    {
        const char *name;
        std::vector<HitRow> rows;
        QByteArray expected;
    };
    const Case cases[] = {
        {"complete rows",
         {row("C:\\db\\a.mdb", "Smith", "Customers", "Name")},
         "File\tText\tTable\tField\t\r\nC:\\db\\a.mdb\tSmith\tCustomers\tName\t\r\n"},
        {"the header follows the first row only",
         {row("a.mdb", "x", "T", ""), row("b.mdb", "y", "U", "F")},
         "File\tText\tTable\t\r\na.mdb\tx\tT\t\r\nb.mdb\ty\tU\tF\t\r\n"},
        {"empty cells are left out, not written empty",
         {row("a.mdb", "x", "T", "F"), row("b.mdb", "y", "", ""), row("c.mdb", "", "", "F")},
         "File\tText\tTable\tField\t\r\na.mdb\tx\tT\tF\t\r\nb.mdb\ty\t\r\nc.mdb\tF\t\r\n"},
        {"a first row with an empty Text drops that header",
         {row("a.mdb", "", "T", "F"), row("b.mdb", "y", "U", "G")},
         "File\tTable\tField\t\r\na.mdb\tT\tF\t\r\nb.mdb\ty\tU\tG\t\r\n"},
        {"cell texts are written unchanged, line breaks and tabs too",
         {row("a.mdb", "SELECT *\r\nFROM\tT", "Q", "SQL View")},
         "File\tText\tTable\tField\t\r\na.mdb\tSELECT *\r\nFROM\tT\tQ\tSQL View\t\r\n"},
        {"no rows, no text", {}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encodeResultsText(BuildResultsText(c.rows)), c.expected) << c.name;
}

TEST(ResultsTextTest, Cp1252UnlessACharacterDoesNotFitThenUtf8WithBom)
{
    struct Case
    {
        const char *name;
        QString text;
        QByteArray expected;
    };
    const Case cases[] = {
        {"Latin-1 letters are one byte", QStringLiteral("café\t"), "caf\xe9\t"},
        {"the 0x80 row of Windows-1252", QStringLiteral("€ „x“ Ÿ"), "\x80 \x84x\x93 \x9f"},
        {"a question mark is a question mark", QStringLiteral("?"), "?"},
        {"Cyrillic turns the whole text into UTF-8", QStringLiteral("é Жук"),
         "\xef\xbb\xbf\xc3\xa9 \xd0\x96\xd1\x83\xd0\xba"},
        {"so does an emoji", QStringLiteral("a\U0001F600"), "\xef\xbb\xbf" "a\xf0\x9f\x98\x80"},
        {"and Chinese", QStringLiteral("中"), "\xef\xbb\xbf\xe4\xb8\xad"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encodeResultsText(c.text), c.expected) << c.name;
}

TEST(ResultsTextTest, TheFileWrittenInBlocksEqualsTheWholeText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    std::vector<HitRow> rows;
    for (int i = 0; i < 30000; ++i)
        rows.push_back(row("/db/a.mdb", i % 7 ? "Smith – €" : "", "T", i % 3 ? "F" : ""));
    struct Case
    {
        const char *name;
        std::vector<HitRow> rows;
    };
    std::vector<HitRow> withCyrillicLast = rows;
    withCyrillicLast.push_back(row("/db/b.mdb", "Жук", "T", "F"));
    const Case cases[] = {
        {"Windows-1252 over many blocks", rows},
        {"one character at the very end makes it all UTF-8", withCyrillicLast},
        {"one row", {row("a", "", "T", "")}},
    };
    for (const Case &c : cases) {
        WriteResultsTextFile(c.rows, path);
        EXPECT_EQ(readAll(path), encodeResultsText(BuildResultsText(c.rows))) << c.name;
    }
    EXPECT_TRUE(readAll(path).size() > 0);
}

class WriteTextFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("results.txt"));

    void writeOld(const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList folderEntries() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(WriteTextFileTest, ReplacesAnExistingFileWhole)
{
    writeOld(QByteArray(5000, 'o'));
    WriteTextFile(QStringLiteral("new\r\n"), path);
    EXPECT_EQ(readAll(path), QByteArray("new\r\n"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("results.txt")});
}

TEST_F(WriteTextFileTest, AFailureHalfWayLeavesTheOldFileWhole)
{
    writeOld("old content\r\n");
    // A file-size limit makes the write fail after some bytes, as a full
    // disk would; root ignores folder permissions but not this.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    QString description;
    try {
        WriteTextFile(QString(100000, QLatin1Char('x')), path);
    } catch (const RuntimeError &e) {
        threw = true;
        description = e.description();
    }
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_TRUE(threw);
    EXPECT_TRUE(description.startsWith(path)) << description.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("old content\r\n"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("results.txt")});
}

TEST_F(WriteTextFileTest, AMissingFolderFailsNamingThePath)
{
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/r.txt"));
    try {
        WriteTextFile(QStringLiteral("x"), missing);
        FAIL() << "no failure";
    } catch (const RuntimeError &e) {
        EXPECT_TRUE(e.description().startsWith(missing)) << e.description().toStdString();
    }
}

} // namespace
} // namespace quarrow
