/*
 * Tests the sample-file bookkeeping. ScrambleText and UnscrambleText shift each character by a key
 * character and wrap within 255 codes. RecordSampleFiles stores the bar-joined list of files in
 * the program's Samples folder, scrambled, under the "Snapshot" setting. LoadSampleFiles reads
 * that setting back and returns the recorded files that still exist and are not already listed.
 */
#include "cp1252.h"
#include "failure.h"
#include "samplefiles.h"
#include "settingsstore.h"
#include "tempsettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

TEST(Scramble, RoundTripsEveryAnsiCodeAndKeepsLength)
{
    QString all;
    // Codes 1 to 255 are mapped through the code page first, so the text holds every character the
    // scrambler can take.
    for (int code = 1; code <= 255; ++code)
        all.append(QChar(cp1252ToUnicode(static_cast<unsigned char>(code))));
    const QString scrambled = ScrambleText(all, sampleKey());
    EXPECT_EQ(scrambled.size(), all.size());
    EXPECT_NE(scrambled, all);
    EXPECT_EQ(UnscrambleText(scrambled, sampleKey()), all);
}

TEST(Scramble, KnownValueAndWrapAround)
{
    // 'a' (97) + 'l' (108) = 205 = 'Í'; 'ÿ' (255) + 'l' = 363 - 255 = 108 = 'l'.
    EXPECT_EQ(ScrambleText(QStringLiteral("a"), sampleKey()), QStringLiteral("Í"));
    // A sum past 255 wraps by subtracting 255, not 256, so unscrambling must undo that same step.
    EXPECT_EQ(ScrambleText(QStringLiteral("ÿ"), sampleKey()), QStringLiteral("l"));
    EXPECT_EQ(UnscrambleText(QStringLiteral("l"), sampleKey()), QStringLiteral("ÿ"));
    // "False", the default handed back for a missing value, names no file.
    EXPECT_EQ(UnscrambleText(QStringLiteral("False"), sampleKey()).size(), 5);
}

TEST(Scramble, CharacterOutsideCodePageDoesNotComeBack)
{
    const QString name = QStringLiteral("/s/Ωmega.mdb");
    // Ω has no code in the code page, so the round trip changes it.
    EXPECT_NE(UnscrambleText(ScrambleText(name, sampleKey()), sampleKey()), name);
}

TEST(Scramble, TooLongTextOverflows)
{
    // 32767 characters pass, and one more throws RuntimeError.
    EXPECT_NO_THROW(ScrambleText(QString(32767, QLatin1Char('a')), sampleKey()));
    EXPECT_THROW(ScrambleText(QString(32768, QLatin1Char('a')), sampleKey()), RuntimeError);
}

TEST(RecordSampleFiles, RecordsFullPathsJoinedByBar)
{
    QTemporaryDir program;
    QDir(program.path()).mkdir(QStringLiteral("Samples"));
    for (const char *name : {"Sales.mdb", "Orders.accdb"}) {
        // The files are created empty, since only their names matter.
        QFile f(program.filePath(QStringLiteral("Samples/") + QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    test::TempSettings t;
    RecordSampleFiles(t.store(), program.path());
    const QString plain =
        UnscrambleText(t.store().GetSetting(QStringLiteral("Snapshot"), QString()), sampleKey());
    // Full paths are sorted by name, so Orders comes before Sales, and joined by '|' with no bar
    // at the end.
    EXPECT_EQ(plain, program.path() + QStringLiteral("/Samples/Orders.accdb|") + program.path() +
                         QStringLiteral("/Samples/Sales.mdb"));
}

TEST(RecordSampleFiles, NoFolderRecordsEmptyText)
{
    QTemporaryDir program;
    test::TempSettings t;
    RecordSampleFiles(t.store(), program.path());
    // With no Samples folder an empty text is stored, so the "missing" default does not come back.
    EXPECT_EQ(t.store().GetSetting(QStringLiteral("Snapshot"), QStringLiteral("missing")),
              QString());
}

TEST(LoadSampleFiles, RecordedFilesNotYetListedThatStillExist)
{
    QTemporaryDir program;
    QDir(program.path()).mkdir(QStringLiteral("Samples"));
    const QString samples = program.path() + QStringLiteral("/Samples/");
    for (const char *name : {"A.mdb", "B.accdb", "C.mdb"}) {
        QFile f(samples + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    test::TempSettings t;
    // Before anything is recorded the setting is missing, and nothing is returned.
    EXPECT_TRUE(LoadSampleFiles(t.store(), {}).isEmpty()) << "nothing recorded yet";
    RecordSampleFiles(t.store(), program.path());
    // C.mdb is recorded but then deleted, so it never comes back.
    QFile::remove(samples + QStringLiteral("C.mdb"));
    const QString a = samples + QStringLiteral("A.mdb");
    const QString b = samples + QStringLiteral("B.accdb");
    const struct
    {
        QStringList listed;
        QStringList added;
    } cases[] = {
        {{}, {a, b}},
        {{a, b}, {}},            // loading a second time adds nothing
        {{b}, {a}},              // added by hand before
        {{a.toUpper()}, {a, b}}, // another case is another path
    };
    // All cases read the same recorded setting; the last case still gets A and B, so loading
    // leaves the record in place.
    for (const auto &c : cases)
        EXPECT_EQ(LoadSampleFiles(t.store(), c.listed), c.added)
            << c.listed.join(QLatin1Char(',')).toStdString();
}

} // namespace
} // namespace quarrow
