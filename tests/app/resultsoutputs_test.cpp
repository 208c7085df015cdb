/*
 * Drives the results list's three outputs through the ResultsOutputs button handlers: a
 * tab-separated text file, the clipboard, and a spreadsheet opened in the desktop's program. It
 * also checks how the default spreadsheet program is read from XDG mime-apps files. Each
 * ResultsOutputsTest owns its own ResultsModel and a RecordingPrompts that answers dialogs from
 * queued file lists and records each message, report and opened URL. Callbacks record busy-pointer
 * changes and return a settable program name. Outputs that write run as jobs, so the tests wait
 * for jobFinished before reading what was produced. SpreadsheetProgramTest points the XDG config
 * and data variables into a temporary folder for each test and restores the previous values
 * afterwards.
 */
#include "failure.h"
#include "output/resultstext.h"
#include "form1.h"
#include "printers.h"
#include "recordingprompts.h"
#include "resultsmodel.h"
#include "resultsoutputs.h"
#include "spreadsheetprogram.h"
#include "tempsettings.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

// Returns a marker text when the file cannot be opened, so a comparison against expected bytes
// fails with a readable value rather than matching an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Creates the parent folders first so fixtures can name nested paths. A fatal gtest assertion in a
// void helper ends only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The outputs over a results list of their own, with the window's pointer
// and the desktop's spreadsheet program stood in for.
class ResultsOutputsTest : public ::testing::Test
{
protected:
    test::RecordingPrompts prompts;
    ResultsModel results;
    QTemporaryDir dir;
    // Pointer changes in call order; one completed job should leave exactly {true, false}.
    std::vector<bool> busy;
    // Returned by the outputs' program probe; clearing it makes the probe find no spreadsheet
    // program.
    QString spreadsheetProgram = QStringLiteral("standin.desktop");
    // Members are built in declaration order, so the objects these lambdas capture exist before
    // the outputs do. The temporary folder is where spreadsheet exports are written.
    ResultsOutputs outputs{{&results, &prompts, [] { return QStringLiteral("Quarrow"); },
                            [this](bool b) { busy.push_back(b); },
                            [this] { return spreadsheetProgram; }, dir.path()}};

    void fill(std::vector<HitRow> rows) { results.append(std::move(rows)); }
    // Runs the event loop until one jobFinished arrives, failing after 60 seconds, then checks
    // that no job is still counted as running.
    void waitForJob()
    {
        QSignalSpy finished(&outputs, &ResultsOutputs::jobFinished);
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(outputs.runningJobs(), 0);
    }
};

// The first row is ticked and has all four fields. The second is unticked, has an empty Field, and
// has text starting with '='.
const std::vector<HitRow> kRows = {
    {QStringLiteral("/db/a.mdb"), QStringLiteral("Smith"), QStringLiteral("Customers"),
     QStringLiteral("Name"), true},
    {QStringLiteral("/db/b2.mdb"), QStringLiteral("=x"), QStringLiteral("T"), QString(), false},
};

TEST_F(ResultsOutputsTest, TextFileReplacesTheChosenFile)
{
    fill(kRows);
    const QString path = dir.filePath(QStringLiteral("out"));
    // The target is pre-filled with longer content, so the check below proves the file is replaced
    // rather than partly overwritten.
    writeFile(path, QByteArray(1000, 'o'));
    // Queues the answer for the next save dialog.
    prompts.files.push_back({path});
    outputs.PushButton4_Click();
    waitForJob();
    // The header and each row end in a tab and CRLF, and the ticked flag is not written. The row
    // with an empty Field has one tab fewer.
    EXPECT_EQ(readAll(path), QByteArray("File\tText\tTable\tField\t\r\n"
                                        "/db/a.mdb\tSmith\tCustomers\tName\t\r\n"
                                        "/db/b2.mdb\t=x\tT\t\r\n"));
    // The pointer is set busy once before the job and restored once after it.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, test::RecordingPrompts::Shown::SaveDialog);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Save List"));
}

TEST_F(ResultsOutputsTest, TextFileCancelOrNoRowsTouchesNothing)
{
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    writeFile(path, "old");
    // With no answer queued, the save dialog reports Cancel.
    outputs.PushButton4_Click(); // cancelled, with rows or without
    prompts.files.push_back({path});
    // A chosen name with an empty list still shows the dialog but writes nothing and starts no
    // job.
    outputs.PushButton4_Click(); // a name, but no rows
    fill(kRows);
    outputs.PushButton4_Click(); // cancelled with rows
    EXPECT_EQ(outputs.runningJobs(), 0);
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_TRUE(busy.empty());
    EXPECT_EQ(prompts.shown.size(), 3u); // the three dialogs
}

TEST_F(ResultsOutputsTest, TextFileFailureIsReportedAndThePointerComesBack)
{
    fill(kRows);
    // The parent folder does not exist, so the write fails inside the job.
    const QString path = dir.filePath(QStringLiteral("missing/out.txt"));
    prompts.files.push_back({path});
    outputs.PushButton4_Click();
    waitForJob();
    ASSERT_EQ(prompts.reports.size(), 1u);
    // The report names the handler with a fixed prefix and a trailing space.
    EXPECT_EQ(prompts.reports[0].location,
              QStringLiteral("in Tessaly2021/08/31.Form1.PushButton4_Click "));
    EXPECT_TRUE(prompts.reports[0].description.contains(path));
    // A failed job still restores the pointer.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

TEST_F(ResultsOutputsTest, AListClearedAfterAnOutputStartsLeavesItsRowsWhole)
{
    // Many rows with a distinct last row, so a file written from a list changed midway would not
    // match.
    std::vector<HitRow> many(300000, kRows[0]);
    many.back().text = QStringLiteral("last");
    fill(many);
    const QString path = dir.filePath(QStringLiteral("whole.txt"));
    prompts.files.push_back({path});
    outputs.PushButton4_Click();
    // The list is cleared before the event loop runs again, so the file must still hold the rows
    // present at the click.
    results.clear(); // before the event loop has run again
    fill({kRows[1]});
    waitForJob();
    const QString expected = dir.filePath(QStringLiteral("expected.txt"));
    // The expected bytes come from the same writer applied directly to the original rows.
    WriteResultsTextFile(many, expected);
    EXPECT_EQ(readAll(path), readAll(expected));
    EXPECT_TRUE(prompts.reports.empty());
}

TEST_F(ResultsOutputsTest, ClipboardGetsTheTickedRowsThenTheMessage)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));

    // No job is started here, which is why no wait follows.
    outputs.PushButton8_Click(); // no rows: clipboard untouched, message all the same
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    ASSERT_EQ(prompts.shown.size(), 1u);
    const QString confirmation = prompts.shown[0].text;
    EXPECT_TRUE(confirmation.startsWith(QLatin1String("Results have been copied")));
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Quarrow"));

    fill(kRows);
    outputs.PushButton8_Click();
    waitForJob();
    // Only the ticked row is copied. The file is followed by a space and a tab, then the other
    // fields tab-separated, ending in CRLF.
    EXPECT_EQ(clipboard->text(), QStringLiteral("/db/a.mdb \tSmith\tCustomers\tName\r\n"));
    ASSERT_EQ(prompts.shown.size(), 2u);
    // The confirmation is the same whether or not anything was copied.
    EXPECT_EQ(prompts.shown[1].text, confirmation);

    results.clear();
    fill({{QStringLiteral("a"), QStringLiteral("b"), QString(), QString(), false}});
    outputs.PushButton8_Click(); // rows, none ticked: the clipboard is emptied
    waitForJob();
    EXPECT_EQ(clipboard->text(), QString());
    EXPECT_EQ(prompts.shown.size(), 3u);
}

TEST_F(ResultsOutputsTest, SpreadsheetIsWrittenToTheTemporaryFolderAndOpened)
{
    fill(kRows);
    outputs.PushButton13_Click();
    waitForJob();
    ASSERT_EQ(prompts.opened.size(), 1u);
    const QString workbook = prompts.opened[0].toLocalFile();
    // The opened URL is the file the outputs report as their last workbook, inside the folder
    // given at construction.
    EXPECT_EQ(workbook, outputs.lastWorkbook());
    EXPECT_EQ(QFileInfo(workbook).path(), dir.path());
    EXPECT_TRUE(workbook.endsWith(QLatin1String(".xlsx")));
    // Reads the first worksheet out of the .xlsx archive with the unzip tool, which must be
    // installed for this test to pass.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-p"), workbook, QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QByteArray sheet = unzip.readAllStandardOutput();
    EXPECT_TRUE(sheet.contains("<t>Customers</t>"));
    // The '=' text appears as an inline string, so it is stored as text and not as a formula.
    EXPECT_TRUE(sheet.contains("<t>=x</t>"));
    // A successful export shows no message.
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));

    outputs.PushButton13_Click(); // every export is a new file
    waitForJob();
    ASSERT_EQ(prompts.opened.size(), 2u);
    EXPECT_NE(prompts.opened[1], prompts.opened[0]);
}

TEST_F(ResultsOutputsTest, NoSpreadsheetProgramGivesTwoMessagesAndNoPointer)
{
    spreadsheetProgram.clear();
    outputs.PushButton13_Click(); // no rows: not even the probe speaks
    EXPECT_TRUE(prompts.shown.empty());

    fill(kRows);
    outputs.PushButton13_Click();
    // Without a program the click returns at once: no job, no pointer change and no file in the
    // export folder.
    EXPECT_EQ(outputs.runningJobs(), 0);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_TRUE(prompts.shown[0].text.endsWith(QLatin1String("to use this software without error.")));
    EXPECT_TRUE(prompts.shown[1].text.endsWith(QLatin1String("to use this feature.")));
    EXPECT_TRUE(prompts.opened.empty());
    EXPECT_TRUE(busy.empty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The desktop's default program for .xlsx files, as freedesktop's mime-apps
// files name it. Every XDG folder points into a temporary folder, so the
// machine's own associations play no part.
class SpreadsheetProgramTest : public ::testing::Test
{
protected:
    QTemporaryDir xdg;
    // Each variable's value before the test. A null value means it was unset, and TearDown unsets
    // it again.
    std::vector<std::pair<const char *, QByteArray>> saved;

    void SetUp() override
    {
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                 "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"}) {
            saved.emplace_back(name, qgetenv(name));
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg.filePath(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(xdg.filePath(QStringLiteral("etc"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.filePath(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(xdg.filePath(QStringLiteral("share"))));
        // Unset so that no desktop-specific mimeapps list is consulted.
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    void TearDown() override
    {
        for (const auto &[name, value] : saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // Writes a desktop entry claiming the xlsx MIME type into the data folder and names it the
    // default in the user's mimeapps.list. Its Exec runs /bin/true, which does nothing.
    void registerStandIn()
    {
        writeFile(xdg.filePath(QStringLiteral("data/applications/standin-sheet.desktop")),
                  "[Desktop Entry]\nType=Application\nName=Stand-in sheet\nExec=/bin/true %f\n"
                  "MimeType=application/"
                  "vnd.openxmlformats-officedocument.spreadsheetml.sheet;\n");
        writeFile(xdg.filePath(QStringLiteral("config/mimeapps.list")),
                  "[Default Applications]\napplication/"
                  "vnd.openxmlformats-officedocument.spreadsheetml.sheet=standin-sheet.desktop\n");
    }
};

TEST_F(SpreadsheetProgramTest, NamedByTheUsersMimeAppsList)
{
    // Before registration no default exists, so the probe returns an empty name.
    EXPECT_EQ(defaultSpreadsheetProgram(), QString());
    registerStandIn();
    EXPECT_EQ(defaultSpreadsheetProgram(), QStringLiteral("standin-sheet.desktop"));
}

TEST_F(SpreadsheetProgramTest, TheWindowsButtonAsksTheDesktop)
{
    test::TempSettings settings;
    test::RecordingPrompts prompts;
    QTemporaryDir programFolder;
    Form1 form(Form1Environment{&settings.store(), &prompts, programFolder.path(), {}});
    form.Form_Load();
    // Messages from loading are dropped so the counts below see only the button's.
    prompts.shown.clear();
    form.results()->append(kRows);
    auto *button = form.findChild<QPushButton *>(QStringLiteral("PushButton13"));

    button->click();
    // With no program registered yet, the two messages appear and the pointer never leaves
    // Default.
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(form.pointerShape(), Form1::PointerShape::Default);

    registerStandIn();
    // The spy is created before the click so the job's finish cannot be missed.
    QSignalSpy finished(form.outputs(), &ResultsOutputs::jobFinished);
    button->click();
    // Busy right after the click, while the job still runs.
    EXPECT_EQ(form.pointerShape(), Form1::PointerShape::Busy);
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_EQ(prompts.opened.size(), 1u);
    EXPECT_TRUE(QFileInfo(prompts.opened[0].toLocalFile()).isFile());
    EXPECT_EQ(form.pointerShape(), Form1::PointerShape::Default);
    // Removes the exported workbook so it does not outlive the test.
    QFile::remove(prompts.opened[0].toLocalFile());
}

} // namespace
} // namespace quarrow
