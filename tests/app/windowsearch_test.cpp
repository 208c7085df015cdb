// The window's search run, driven through its controls by object name.
#include "accesswriter.h"
#include "filelistmodel.h"
#include "form1.h"
#include "printers.h"
#include "recordingprompts.h"
#include "resultsmodel.h"
#include "search/searchcontroller.h"
#include "searchpanel.h"
#include "tempsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

using Shown = test::RecordingPrompts::Shown;

// Each test gets a fresh Form1 over temporary settings and recording prompts, with the term "john"
// and three one-table files. With the default options the hits are a: "John Smith" and "met john",
// b: "Johnstown", and c: "JOHN again".
class WindowSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The form is created before the files are written; `data` already exists as a temporary
        // folder, so only the paths are needed.
        form = std::make_unique<Form1>(
            Form1Environment{&settings.store(), &prompts, programFolder.path(), {}});
        ASSERT_TRUE(form->Form_Load());
        control<QLineEdit>("Text1")->setText(QStringLiteral("john"));

        a = write(
            QStringLiteral("a.mdb"), AccessFormat::Jet4, QStringLiteral("People"),
            {QStringLiteral("John Smith"), QStringLiteral("met john"), QStringLiteral("nobody")});
        b = write(QStringLiteral("b.accdb"), AccessFormat::Ace12, QStringLiteral("Cities"),
                  {QStringLiteral("Paris"), QStringLiteral("Johnstown")});
        c = write(QStringLiteral("c.mdb"), AccessFormat::Jet4, QStringLiteral("Notes"),
                  {QStringLiteral("no match"), QStringLiteral("JOHN again")});
    }

    // A database with one table of one text column "Value", protected by
    // `password` when one is given.
    QString write(const QString &name, AccessFormat format, const QString &table,
                  const QStringList &values, const QString &password = {})
    {
        TableDesign t;
        t.name = table;
        t.columns = {column("Value", ColumnType::Text)};
        for (const QString &v : values)
            t.rows.push_back({v});
        const QString path = data.filePath(name);
        DatabaseDesign design = oneTable(format, t);
        design.password = password;
        // EXPECT rather than ASSERT lets a failed write name the file and still return its path.
        EXPECT_TRUE(writeDatabase(design, path).ok()) << name.toStdString();
        return path;
    }

    // Looks up a window control by object name; a missing one is reported with the name it was
    // asked for.
    template <typename T> T *control(const char *name)
    {
        T *found = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // PushButton7 both starts and stops a run; its caption reads "Start Searching" when idle and
    // "Stop Searching" while running.
    QString caption() { return control<QPushButton>("PushButton7")->text(); }
    QProgressBar *progress() { return control<QProgressBar>("ProgressBar1"); }
    SearchController &controller() { return form->search()->controller(); }

    // Fills the file list model directly, not through its buttons.
    void addFiles(const QStringList &paths) { form->fileList()->append(paths); }
    void clickSearch() { control<QPushButton>("PushButton7")->click(); }
    // QTRY polls while processing events for up to 30 seconds, so the run's queued rows and
    // signals are delivered while it waits.
    void waitUntilIdle() { QTRY_VERIFY_WITH_TIMEOUT(!controller().isRunning(), 30000); }
    void search()
    {
        clickSearch();
        waitUntilIdle();
    }
    // Copies the results model's rows into a vector so whole lists can be compared with EXPECT_EQ.
    std::vector<HitRow> rows() const
    {
        const auto &held = form->results()->rows();
        return {held.begin(), held.end()};
    }
    // Keeps plain messages only, leaving out error reports and password prompts.
    std::vector<QString> messages() const
    {
        std::vector<QString> texts;
        for (const Shown &s : prompts.shown) {
            if (s.kind == Shown::Message)
                texts.push_back(s.text);
        }
        return texts;
    }

    // Every file from `write` has the single column "Value", so the field is fixed.
    HitRow hit(const QString &file, const char *text, const char *table) const
    {
        return {file, QString::fromUtf8(text), QString::fromUtf8(table), QStringLiteral("Value")};
    }

    test::TempSettings settings;
    test::RecordingPrompts prompts;
    QTemporaryDir programFolder;
    QTemporaryDir data;
    // Declared after the folders and prompts, so the form is destroyed before the things it was
    // given.
    std::unique_ptr<Form1> form;
    QString a, b, c;
};

// The old row for c under "Old" disappears, so a valid run clears the results first. Rows follow
// file list order, then row order. After "Done." the window is idle again: start caption, progress
// 0 with its "Progress Bar" text, and the default pointer.
TEST_F(WindowSearchTest, RunListsTheRowsOfEveryFileInListOrder)
{
    form->results()->append({hit(c, "left from before", "Old")});
    addFiles({a, b, c});
    search();
    EXPECT_EQ(rows(),
              (std::vector<HitRow>{hit(a, "John Smith", "People"), hit(a, "met john", "People"),
                                   hit(b, "Johnstown", "Cities"), hit(c, "JOHN again", "Notes")}));
    EXPECT_EQ(messages(), std::vector<QString>{QStringLiteral("Done.")});
    EXPECT_EQ(prompts.shown.back().title, QStringLiteral("Quarrow"));
    EXPECT_EQ(caption(), QStringLiteral("Start Searching"));
    EXPECT_EQ(progress()->value(), 0);
    EXPECT_EQ(progress()->text(), QStringLiteral("Progress Bar"));
    EXPECT_EQ(form->pointerShape(), Form1::PointerShape::Default);
}

TEST_F(WindowSearchTest, ProgressShowsEachFileBeforeItsRowsThenGoesIdle)
{
    addFiles({a, b});
    struct Seen
    {
        int value;
        QString text;
        QString caption;
        Form1::PointerShape pointer;
        size_t rows;
    };
    std::vector<Seen> seen;
    // Connected after the window's own handler, so this sees what it set.
    QObject::connect(&controller(), &SearchController::fileStarted, form.get(), [&] {
        seen.push_back({progress()->value(), progress()->text(), caption(), form->pointerShape(),
                        rows().size()});
    });
    search();
    ASSERT_EQ(seen.size(), 2u);
    // Progress counts started files against all of them: the first of two shows 50, the second
    // 100.
    EXPECT_EQ(seen[0].value, 50);
    EXPECT_EQ(seen[0].text, QStringLiteral("Processing: a.mdb"));
    EXPECT_EQ(seen[0].rows, 0u);
    EXPECT_EQ(seen[1].value, 100);
    EXPECT_EQ(seen[1].text, QStringLiteral("Processing: b.accdb"));
    EXPECT_EQ(seen[1].rows, 2u) << "the first file's rows come before the second's progress";
    for (const Seen &s : seen) {
        EXPECT_EQ(s.caption, QStringLiteral("Stop Searching"));
        EXPECT_EQ(s.pointer, Form1::PointerShape::Busy);
    }
    EXPECT_EQ(progress()->value(), 0);
    EXPECT_EQ(progress()->text(), QStringLiteral("Progress Bar"));
}

// The stop is clicked from inside b's fileStarted handler, so the idle look must be set during the
// click itself. b's row still arrives, while c is never searched.
TEST_F(WindowSearchTest, StopDuringTheSecondFileKeepsTheFirstTwoAndSaysNotDone)
{
    addFiles({a, b, c});
    bool idleAtOnce = false;
    QObject::connect(&controller(), &SearchController::fileStarted, form.get(),
                     [&](quint64, int index) {
                         // The index is the zero-based position in the file list, so 1 is b.
                         if (index != 1)
                             return;
                         clickSearch();
                         idleAtOnce = caption() == QStringLiteral("Start Searching") &&
                                      progress()->value() == 0 &&
                                      progress()->text() == QStringLiteral("Progress Bar") &&
                                      form->pointerShape() == Form1::PointerShape::Default;
                     });
    clickSearch();
    waitUntilIdle();
    EXPECT_TRUE(idleAtOnce) << "a stop shows the idle look at once";
    EXPECT_EQ(rows(),
              (std::vector<HitRow>{hit(a, "John Smith", "People"), hit(a, "met john", "People"),
                                   hit(b, "Johnstown", "Cities")}));
    EXPECT_TRUE(messages().empty()) << "no Done. after a stop";
    EXPECT_EQ(caption(), QStringLiteral("Start Searching"));
}

// Return with no files gives the same "No files added." as the button. During the run, Enter at
// b's turn leaves the caption at "Stop Searching", and all four rows with one "Done." follow.
TEST_F(WindowSearchTest, EnterInTheTermBoxStartsASearchButNeverStopsOne)
{
    QLineEdit *term = control<QLineEdit>("Text1");
    QTest::keyClick(term, Qt::Key_Return);
    EXPECT_EQ(messages(), std::vector<QString>{QStringLiteral("No files added.")})
        << "Enter does what the button does";

    addFiles({a, b, c});
    std::vector<QString> captions;
    QObject::connect(&controller(), &SearchController::fileStarted, form.get(),
                     [&](quint64, int index) {
                         if (index != 1)
                             return;
                         QTest::keyClick(term, Qt::Key_Enter);
                         captions.push_back(caption());
                     });
    QTest::keyClick(term, Qt::Key_Return);
    // The run is already going right after the key press, but it ends later through the event
    // loop.
    EXPECT_TRUE(controller().isRunning());
    waitUntilIdle();
    EXPECT_EQ(captions, std::vector<QString>{QStringLiteral("Stop Searching")})
        << "Enter during the run neither stops it nor starts another";
    EXPECT_EQ(rows(),
              (std::vector<HitRow>{hit(a, "John Smith", "People"), hit(a, "met john", "People"),
                                   hit(b, "Johnstown", "Cities"), hit(c, "JOHN again", "Notes")}));
    EXPECT_EQ(messages(), (std::vector<QString>{QStringLiteral("No files added."),
                                                QStringLiteral("Done.")}));
}

// With one term, a blank or whitespace-only term is checked before the file list ("" without files
// still asks for text). With the term list (Option4) the term box is not checked, so an empty box
// without files gives "No files added.". Option4 stays checked once set, so the case order
// matters.
TEST_F(WindowSearchTest, InvalidStartsOnlyShowTheirMessage)
{
    struct Case
    {
        const char *term;
        bool multiple;
        bool files;
        const char *message;
    };
    const Case cases[] = {
        {"   ", false, true, "You forgot to input search text"},
        {"", false, false, "You forgot to input search text"},
        {" x ", false, false, "No files added."},
        {"", true, false, "No files added."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.term);
        // The form lives across cases, so the file list, results and prompts are reset for each
        // one.
        form->fileList()->clear();
        if (k.files)
            addFiles({a});
        form->results()->clear();
        form->results()->append({hit(a, "kept", "T")});
        prompts.shown.clear();
        control<QLineEdit>("Text1")->setText(QString::fromLatin1(k.term));
        if (k.multiple)
            control<QRadioButton>("Option4")->setChecked(true);
        clickSearch();
        EXPECT_EQ(messages(), std::vector<QString>{QString::fromLatin1(k.message)});
        EXPECT_EQ(prompts.shown.back().title, QStringLiteral("Quarrow"));
        EXPECT_FALSE(controller().isRunning());
        // The single preset row remains: a rejected start leaves the results alone.
        EXPECT_EQ(rows().size(), 1u) << "the results list is not cleared";
        EXPECT_EQ(caption(), QStringLiteral("Start Searching"));
        EXPECT_NE(form->pointerShape(), Form1::PointerShape::Busy);
    }
}

// Match case (Option1) keeps only "met john", and ignore case all four. The term list replaces
// "john" with "paris" and "again", which find "Paris" and "JOHN again". Unchecking Check4 searches
// nothing yet still ends with "Done.".
TEST_F(WindowSearchTest, TheOptionControlsDecideTermsCaseAndScope)
{
    struct Case
    {
        const char *name;
        std::function<void(Form1 &)> set;
        std::vector<const char *> texts;
    };
    auto radio = [](const char *name) {
        return [name](Form1 &f) {
            f.findChild<QRadioButton *>(QString::fromLatin1(name))->setChecked(true);
        };
    };
    const Case cases[] = {
        {"match case", radio("Option1"), {"met john"}},
        {"ignore case", radio("Option2"), {"John Smith", "met john", "Johnstown", "JOHN again"}},
        {"term list",
         [](Form1 &f) {
             auto *combo = f.findChild<QComboBox *>(QStringLiteral("Combo1"));
             combo->addItem(QStringLiteral("paris"));
             combo->addItem(QStringLiteral("again"));
             f.findChild<QRadioButton *>(QStringLiteral("Option4"))->setChecked(true);
         },
         {"Paris", "JOHN again"}},
        {"no scope",
         [](Form1 &f) { f.findChild<QCheckBox *>(QStringLiteral("Check4"))->setChecked(false); },
         {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // SetUp is called again so each case starts with a new form and default options. Prompts
        // are not part of SetUp, so they are cleared at the end of each case.
        SetUp();
        addFiles({a, b, c});
        k.set(*form);
        search();
        std::vector<QString> texts;
        for (const HitRow &r : rows())
            texts.push_back(r.text);
        std::vector<QString> expected;
        for (const char *t : k.texts)
            expected.push_back(QString::fromUtf8(t));
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(messages(), std::vector<QString>{QStringLiteral("Done.")});
        prompts.shown.clear();
    }
}

// What the controls hold when a file's progress shows is what that file is
// searched for, even when the file was searched ahead with the old term.
TEST_F(WindowSearchTest, ATermChangedAtAFilesTurnAppliesFromThatFile)
{
    // Setting the term to "a" at b's turn makes b match "Paris" instead of "Johnstown", and both
    // of c's rows contain "a".
    addFiles({a, b, c});
    QObject::connect(&controller(), &SearchController::fileStarted, form.get(),
                     [&](quint64, int index) {
                         if (index == 1)
                             control<QLineEdit>("Text1")->setText(QStringLiteral("a"));
                     });
    search();
    EXPECT_EQ(rows(),
              (std::vector<HitRow>{hit(a, "John Smith", "People"), hit(a, "met john", "People"),
                                   hit(b, "Paris", "Cities"), hit(c, "no match", "Notes"),
                                   hit(c, "JOHN again", "Notes")}));
}

// The missing file and the 4096 bytes of 'x' each give one report, in list order, and the run
// still finishes with "Done.". The three rows are a's two and c's one.
TEST_F(WindowSearchTest, FailuresAreReportedOneByOneAndTheRunGoesOn)
{
    const QString missing = data.filePath(QStringLiteral("missing.mdb"));
    const QString garbage = data.filePath(QStringLiteral("garbage.mdb"));
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(QByteArray(4096, 'x'));
    g.close();
    addFiles({a, missing, garbage, c});
    search();
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[0].kind, Shown::Report);
    EXPECT_EQ(prompts.shown[1].kind, Shown::Report);
    EXPECT_EQ(prompts.shown[2].text, QStringLiteral("Done."));
    ASSERT_EQ(prompts.reports.size(), 2u);
    for (const Failure &f : prompts.reports) {
        EXPECT_EQ(f.location, QStringLiteral("in Tessaly2021/08/31.Form1.PushButton7_Click "));
        EXPECT_EQ(f.step, 158);
    }
    EXPECT_TRUE(prompts.reports[0].description.contains(QStringLiteral("missing.mdb")));
    EXPECT_TRUE(prompts.reports[1].description.contains(QStringLiteral("garbage.mdb")));
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Application Error"));
    EXPECT_EQ(rows().size(), 3u);
}

// A report that stays open (a modal box runs its own event loop) holds the
// run: no rows and no further report arrive until it is closed.
class ModalPrompts : public test::RecordingPrompts
{
public:
    // Read inside reportError to count rows before and after the nested loop.
    std::function<size_t()> rowCount;
    int depth = 0;
    int deepest = 0;
    std::vector<std::pair<size_t, size_t>> rowsAround; // rows when opened, when closed

    void reportError(const Failure &failure, const QString &title) override
    {
        RecordingPrompts::reportError(failure, title);
        // `depth` is raised before the max is taken, so a report opened inside another would make
        // `deepest` 2.
        deepest = std::max(deepest, ++depth);
        const size_t before = rowCount();
        // A 100 ms nested event loop stands in for a modal box; anything the run queued would be
        // handled here if it were not held back.
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        rowsAround.emplace_back(before, rowCount());
        --depth;
    }
};

TEST_F(WindowSearchTest, AnOpenReportHoldsFurtherRowsAndReports)
{
    ModalPrompts modal;
    // The form is rebuilt so that its reports go to `modal` instead of the fixture's prompts.
    form = std::make_unique<Form1>(
        Form1Environment{&settings.store(), &modal, programFolder.path(), {}});
    ASSERT_TRUE(form->Form_Load());
    control<QLineEdit>("Text1")->setText(QStringLiteral("john"));
    modal.rowCount = [this] { return rows().size(); };
    const QString missing1 = data.filePath(QStringLiteral("gone1.mdb"));
    const QString missing2 = data.filePath(QStringLiteral("gone2.mdb"));
    // List gone1, a, gone2, b: the first report opens with 0 rows and the second with a's 2. Equal
    // pairs show no row arrived while a report was open, and `deepest` 1 shows no report opened
    // inside another.
    addFiles({missing1, a, missing2, b});
    search();
    EXPECT_EQ(modal.deepest, 1);
    using Around = std::pair<size_t, size_t>;
    EXPECT_EQ(modal.rowsAround, (std::vector<Around>{{0, 0}, {2, 2}}));
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(modal.shown.back().text, QStringLiteral("Done."));
}

// Clicking PushButton2 a second time on an empty list does nothing and reports nothing.
TEST_F(WindowSearchTest, ClearListEmptiesTheResults)
{
    addFiles({a});
    search();
    ASSERT_EQ(rows().size(), 2u);
    control<QPushButton>("PushButton2")->click();
    EXPECT_TRUE(rows().empty());
    control<QPushButton>("PushButton2")->click();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(prompts.reports.empty());
}

TEST_F(WindowSearchTest, ClosingTheWindowDropsTheRunAtOnce)
{
    TableDesign big;
    big.name = QStringLiteral("Big");
    big.columns = {column("Value", ColumnType::Text)};
    // 200000 generated rows, each holding "john n", make a run long enough to still be going when
    // the window closes.
    big.generatedRows = 200000;
    big.generator = [](qint64 n, Row &row) { row[0] = QStringLiteral("john %1").arg(n); };
    const QString bigFile = data.filePath(QStringLiteral("big.mdb"));
    ASSERT_TRUE(writeDatabase(oneTable(AccessFormat::Jet4, big), bigFile).ok());
    addFiles({bigFile, a});
    clickSearch();
    // Waits for the first rows so the close happens in the middle of the big file.
    QTRY_VERIFY(!rows().empty());
    form->close();
    EXPECT_FALSE(controller().isRunning());
    const size_t kept = rows().size();
    QTest::qWait(100);
    EXPECT_EQ(rows().size(), kept) << "nothing of the run arrives after the close";
    // Fewer than all 200000 rows plus a's 2 shows the run was cut short.
    EXPECT_LT(kept, 200002u);
    EXPECT_TRUE(messages().empty());
    // The close asked the application to quit; start the next test afresh.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // The quit is queued before exec, so exec handles any pending events and returns instead of
    // blocking the test.
    QApplication::exec();
    // Background workers must be gone before the next test starts its own run.
    QTRY_COMPARE_WITH_TIMEOUT(SearchController::workersRunning(), 0, 30000);
}

// locked and same share Secret1, other uses Other2. The wrong "Secret" is followed by a retry on
// locked, whose prompt text adds " again". same then opens with the remembered Secret1 without
// asking. The final nullopt skips other, which gives one report naming it.
TEST_F(WindowSearchTest, AProtectedFileAsksForItsPasswordWhichIsKeptInMemoryOnly)
{
    const QString locked = write(QStringLiteral("locked.mdb"), AccessFormat::Jet4,
                                 QStringLiteral("Vault"), {QStringLiteral("john's key")},
                                 QStringLiteral("Secret1"));
    const QString same = write(QStringLiteral("same.mdb"), AccessFormat::Jet4,
                               QStringLiteral("Vault"), {QStringLiteral("john again")},
                               QStringLiteral("Secret1"));
    const QString other = write(QStringLiteral("other.mdb"), AccessFormat::Jet4,
                                QStringLiteral("Vault"), {QStringLiteral("john")},
                                QStringLiteral("Other2"));
    // A wrong password, the right one, then Skip for the file with another.
    prompts.passwords = {QStringLiteral("Secret"), QStringLiteral("Secret1"), std::nullopt};
    addFiles({locked, a, same, other});
    search();

    EXPECT_EQ(rows(), (std::vector<HitRow>{hit(locked, "john's key", "Vault"),
                                           hit(a, "John Smith", "People"),
                                           hit(a, "met john", "People"),
                                           hit(same, "john again", "Vault")}));
    std::vector<QString> asked;
    for (const Shown &s : prompts.shown)
        if (s.kind == Shown::Password)
            asked.push_back(s.text);
    EXPECT_EQ(asked, (std::vector<QString>{locked, locked + QStringLiteral(" again"), other}));
    ASSERT_EQ(prompts.reports.size(), 1u);
    EXPECT_TRUE(prompts.reports[0].description.contains(other));
    EXPECT_EQ(messages(), std::vector<QString>{QStringLiteral("Done.")});

    // Kept for the program's life: a new search asks nothing for these files.
    prompts.shown.clear();
    prompts.reports.clear();
    form->fileList()->clear();
    addFiles({same});
    search();
    EXPECT_EQ(rows(), (std::vector<HitRow>{hit(same, "john again", "Vault")}));
    for (const Shown &s : prompts.shown)
        EXPECT_NE(s.kind, Shown::Password);

    // Never written anywhere: not in the settings, whatever was saved.
    form.reset();
    QFile ini(settings.iniFile());
    if (ini.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = ini.readAll();
        EXPECT_FALSE(bytes.contains("Secret"));
        EXPECT_FALSE(QString::fromUtf8(bytes).contains(QStringLiteral("Secret")));
    }
}

} // namespace
} // namespace quarrow
