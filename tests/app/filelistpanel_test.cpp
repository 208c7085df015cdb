/*
 * Drives Form1's file list panel through its real widgets: the add-file and add-folder buttons,
 * drops onto ListView1, paths given to the program, row dragging, the sample-files button and the
 * two open buttons for results. Each test builds a fresh Form1 over temporary settings, a
 * RecordingPrompts that supplies dialog answers and records what was shown and opened, and
 * temporary folders. It then reads the list back through fileList()->paths(). Folder scans run on
 * a worker, so every step that may start one waits until isCollecting() turns false before rows
 * are checked.
 */
#include "filelistmodel.h"
#include "filelistpanel.h"
#include "files/fileurls.h"
#include "files/folderscan.h"
#include "form1.h"
#include "recordingprompts.h"
#include "resultsmodel.h"
#include "settingsstore.h"
#include "tempsettings.h"
#include "waitfor.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

using Pointer = Form1::PointerShape;

class FileListPanelTest : public ::testing::Test
{
protected:
    test::TempSettings settings;
    test::RecordingPrompts prompts;
    QTemporaryDir programFolder;
    QTemporaryDir tree;
    std::unique_ptr<Form1> form;

    // Builds a new Form1 from the temporary store, the prompts, the program folder and an empty
    // probe, and Form_Load must succeed. Start-up messages are cleared so each test counts only
    // its own prompts.
    void load()
    {
        form = std::make_unique<Form1>(
            Form1Environment{&settings.store(), &prompts, programFolder.path(), {}});
        ASSERT_TRUE(form->Form_Load());
        prompts.shown.clear();
    }
    // Looks a child up by object name. A missing name fails the test, but null is still returned
    // to the caller.
    template <typename T> T *control(const char *name)
    {
        T *c = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(const char *button) { control<QPushButton>(button)->click(); }
    QTreeView *list() { return control<QTreeView>("ListView1"); }
    QStringList rows() const { return form->fileList()->paths(); }
    // Polls until the panel stops collecting. The ASSERT ends only this helper, not the calling
    // test.
    void waitForWorker()
    {
        ASSERT_TRUE(test::waitFor([&] { return !form->fileListPanel()->isCollecting(); }));
    }
    // Creates an empty file under the tree, making its parent folders first, and returns its full
    // path. The QFile closes when it leaves scope.
    QString file(const QString &relative)
    {
        const QString p = tree.filePath(relative);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << relative.toStdString();
        return p;
    }
    void select(int row)
    {
        list()->selectionModel()->select(form->fileList()->index(row),
                                         QItemSelectionModel::ClearAndSelect);
    }
    // Each opened URL is encoded again and parsed as a uri-list, which turns it into local paths
    // comparable with the created file paths.
    QStringList openedPaths() const
    {
        QStringList paths;
        for (const QUrl &url : prompts.opened)
            paths += localPathsFromUriList(url.toEncoded());
        return paths;
    }
};

TEST_F(FileListPanelTest, AddThroughTheDialog)
{
    // Each case answers the file dialog with one list. The rows must equal that list exactly, with
    // no path cleaning (the double slash stays) and no removal of duplicates. An empty answer adds
    // nothing.
    const struct
    {
        QStringList chosen;
        QStringList added;
    } cases[] = {
        {{}, {}},                                                                 // cancelled
        {{QStringLiteral("/data//one.mdb")}, {QStringLiteral("/data//one.mdb")}}, // as returned
        {{QStringLiteral("/a.mdb"), QStringLiteral("/b.mdb"), QStringLiteral("/c.mdb")},
         {QStringLiteral("/a.mdb"), QStringLiteral("/b.mdb"), QStringLiteral("/c.mdb")}},
        {{QStringLiteral("/d/x.mdb"), QStringLiteral("/d/x.mdb")},
         {QStringLiteral("/d/x.mdb"), QStringLiteral("/d/x.mdb")}}, // duplicates kept
    };
    // A fresh form for each case, so rows and dialogs from the previous case do not carry over.
    for (const auto &c : cases) {
        load();
        prompts.files = {c.chosen};
        click("PushButton1");
        EXPECT_EQ(rows(), c.added);
        // Every case, including the cancelled one, shows the dialog exactly once with this title
        // and filter.
        ASSERT_EQ(prompts.dialogs().size(), 1u);
        EXPECT_EQ(prompts.dialogs()[0].title,
                  QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
        EXPECT_EQ(prompts.dialogs()[0].text, QStringLiteral("MS Access Files (*.mdb *.accdb)"));
        prompts.shown.clear();
    }
}

TEST_F(FileListPanelTest, RemovalAndClearingRefusedWhileBusy)
{
    load();
    const QStringList paths{QStringLiteral("/a.mdb"), QStringLiteral("/b.mdb"),
                            QStringLiteral("/c.mdb")};
    form->fileList()->append(paths);
    // The three ways to remove rows are a double-click on row 0, Delete on the selection and the
    // Clear button.
    const auto doubleClick = [&] {
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                           list()->visualRect(form->fileList()->index(0)).center());
    };
    const auto deleteKey = [&] { QTest::keyClick(list(), Qt::Key_Delete); };
    const auto clear = [&] { click("PushButton9"); };
    for (const auto &action : {std::function<void()>(doubleClick), std::function<void()>(deleteKey),
                               std::function<void()>(clear)}) {
        // Each one is tried while the pointer is Busy and must leave all three rows in place.
        form->setPointerShape(Pointer::Busy);
        select(0);
        action();
        EXPECT_EQ(rows(), paths);
    }
    form->setPointerShape(Pointer::Default);
    // With the Default pointer, Delete drops the selected row 1 (b). A double-click then drops row
    // 0 (a), which leaves c.
    select(1);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("/a.mdb"), QStringLiteral("/c.mdb")}));
    select(0);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                       list()->visualRect(form->fileList()->index(0)).center());
    EXPECT_EQ(rows(), QStringList{QStringLiteral("/c.mdb")});
    clear();
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(FileListPanelTest, FolderScanRunsOffTheWindowAndKeepsItBusy)
{
    // Of these seven names, collectAccessFiles finds four, and the panel must add the same four in
    // the same order.
    for (const char *name : {"top.mdb", "~$top.accdb", "notes.txt", "a/one.accdb", "b/two.MDB",
                             "a/deep/three.mdb", ".hidden.mdb"})
        file(QString::fromUtf8(name));
    // The stored last folder is where the folder dialog opens, and it is checked as the dialog's
    // text below.
    settings.store().SaveSetting(QStringLiteral("LastFolderDot"), tree.path());
    load();
    // Folder answers are used in order: an empty answer cancels, then the tree is chosen twice.
    prompts.folders = {QString(), tree.path(), tree.path()};

    // A cancelled choice starts no scan, so the pointer stays Default.
    click("PushButton6"); // cancelled
    EXPECT_EQ(form->pointerShape(), Pointer::Default);
    ASSERT_EQ(prompts.dialogs().size(), 1u);
    EXPECT_EQ(prompts.dialogs()[0].title, QStringLiteral("Please select folder:"));
    EXPECT_EQ(prompts.dialogs()[0].text, tree.path());

    form->fileList()->append({QStringLiteral("/x.mdb")});
    // The scan runs on a worker and keeps the pointer Busy until it ends. Clearing and Delete are
    // refused meanwhile, so /x.mdb is still first and the found files follow it.
    click("PushButton6");
    EXPECT_EQ(form->pointerShape(), Pointer::Busy);
    click("PushButton9"); // refused while the scan runs
    select(0);
    QTest::keyClick(list(), Qt::Key_Delete);
    waitForWorker();
    EXPECT_EQ(form->pointerShape(), Pointer::Default);
    const QStringList found = collectAccessFiles(tree.path());
    EXPECT_EQ(found.size(), 4);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("/x.mdb")} + found);

    click("PushButton6"); // the same folder again: every file twice
    waitForWorker();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("/x.mdb")} + found + found);
}

TEST_F(FileListPanelTest, DropsOfFilesAndFolders)
{
    const QString text = file(QStringLiteral("loose/readme.txt"));
    const QString db = file(QStringLiteral("loose/data.accdb"));
    file(QStringLiteral("loose/~$lock.laccdb"));
    const QString deep = file(QStringLiteral("loose/sub/deep.mdb"));
    const QString other = file(QStringLiteral("other/o.mdb"));
    load();

    // Sends drag-enter and then drop to the list's viewport, waits for any folder scan, and
    // returns whether drag-enter was accepted.
    auto drop = [&](const QByteArray &format, const QByteArray &data) {
        QMimeData mime;
        mime.setData(QString::fromLatin1(format), data);
        const QPoint at = list()->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(list()->viewport(), &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(list()->viewport(), &dropped);
        waitForWorker();
        return enter.isAccepted();
    };
    // Builds a text/uri-list body with one file URL per line, each ending in CRLF.
    auto uris = [](const QStringList &paths) {
        QByteArray list;
        for (const QString &p : paths)
            list += localFileUrl(p).toEncoded() + "\r\n";
        return list;
    };
    const QString folder = tree.filePath(QStringLiteral("loose"));
    const QString missing = tree.filePath(QStringLiteral("gone.mdb"));
    // A dropped file is added as it is, whatever its type or existence, and duplicates are kept. A
    // dropped folder is expanded into data.accdb, readme.txt and sub/deep.mdb, but not the ~$ lock
    // file. Items keep the order in which they were dropped.
    const struct
    {
        QStringList dropped;
        QStringList added;
    } cases[] = {
        {{text}, {text}},
        {{db, db}, {db, db}},
        {{missing}, {missing}}, // a file is added as it is, without any test
        {{folder}, {db, text, deep}},
        {{folder, tree.filePath(QStringLiteral("other")), text}, {db, text, deep, other, text}},
    };
    for (const auto &c : cases) {
        form->fileList()->clear();
        EXPECT_TRUE(drop("text/uri-list", uris(c.dropped)));
        EXPECT_EQ(rows(), c.added);
    }
    form->fileList()->clear();
    EXPECT_FALSE(drop("text/plain", "/etc/passwd")) << "text is refused at drag-over";
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(FileListPanelTest, PathsGivenToTheProgramAreAddedAsADropAddsThem)
{
    const QString text = file(QStringLiteral("loose/readme.txt"));
    const QString db = file(QStringLiteral("loose/data.accdb"));
    const QString deep = file(QStringLiteral("loose/sub/deep.mdb"));
    const QString other = file(QStringLiteral("other/o.mdb"));
    load();
    const QString missing = tree.filePath(QStringLiteral("gone.mdb"));
    // Relative given paths resolve against the current folder, so the test moves it into the tree
    // and restores it afterwards.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(tree.path());
    // Given paths follow the drop rules: files are added as they are and folders are expanded. A
    // name that looks like an option is taken as a relative path.
    const struct
    {
        QStringList given;
        QStringList added;
    } cases[] = {
        {{}, {}},
        {{db, missing}, {db, missing}},
        {{tree.filePath(QStringLiteral("loose")), other}, {db, text, deep, other}},
        {{QStringLiteral("other/o.mdb"), QStringLiteral("loose/sub")}, {other, deep}},
        {{QStringLiteral("--not-an-option")}, {tree.filePath(QStringLiteral("--not-an-option"))}},
    };
    for (const auto &c : cases) {
        form->fileList()->clear();
        form->addGivenPaths(c.given);
        waitForWorker();
        EXPECT_EQ(rows(), c.added) << c.given.join(QLatin1Char(' ')).toStdString();
    }
    QDir::setCurrent(previous);
    // Adding given paths never shows a prompt, not even for a missing file.
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(FileListPanelTest, ReorderByDraggingRows)
{
    load();
    // The form is shown so the rows have on-screen rectangles for the mouse events to hit.
    form->show();
    // Sends one mouse event at the centre of a row. Press and move events report the left button
    // as held, and the release reports none.
    auto move = [&](QEvent::Type type, int row) {
        const QPoint at = list()->visualRect(form->fileList()->index(row)).center();
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(list()->viewport()->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
        QApplication::sendEvent(list()->viewport(), &event);
    };
    // Dragging swaps the pressed row with each row the pointer reaches, so going from 0 over 1 to
    // 2 carries a to the end. Going from 0 straight to 2 swaps only a and c. Rows with equal text
    // are not swapped, and staying on the pressed row changes nothing.
    const struct
    {
        const char *start;
        std::vector<int> path; // pressed on the first row, moved over the others
        const char *end;
    } cases[] = {
        {"a b c", {0, 1, 2}, "b c a"}, // the dragged row follows the pointer
        {"a b c", {0, 2}, "c b a"},    // a jump swaps only the two rows
        {"a b c", {2, 0}, "c b a"},    {"a a c", {0, 1}, "a a c"}, // equal texts swap nothing
        {"a b c", {1, 1}, "a b c"},
    };
    auto names = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    for (const auto &c : cases) {
        form->fileList()->clear();
        form->fileList()->append(names(c.start));
        move(QEvent::MouseButtonPress, c.path.front());
        for (size_t i = 1; i < c.path.size(); ++i)
            move(QEvent::MouseMove, c.path[i]);
        move(QEvent::MouseButtonRelease, c.path.back());
        EXPECT_EQ(rows(), names(c.end)) << c.start;
        // Without the button held, moving reorders nothing.
        move(QEvent::MouseMove, 0);
        move(QEvent::MouseMove, 2);
        EXPECT_EQ(rows(), names(c.end));
    }
}

TEST_F(FileListPanelTest, SampleFilesLoadOnceWithTheExampleTerm)
{
    // Two sample files sit in the program folder's Samples folder, and load records them at the
    // first start.
    QDir(programFolder.path()).mkdir(QStringLiteral("Samples"));
    const QString samples = programFolder.path() + QStringLiteral("/Samples/");
    for (const char *name : {"Inventory.accdb", "Sales.mdb"}) {
        QFile f(samples + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    load(); // the first start records the samples
    const QStringList expected{samples + QStringLiteral("Inventory.accdb"),
                               samples + QStringLiteral("Sales.mdb")};
    // Two question answers, one per click: No on the first and Yes on the second.
    prompts.answers = {false, true};
    // Loading the samples fills the list and puts the example term john into Text1.
    click("PushButton10");
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(control<QLineEdit>("Text1")->text(), QStringLiteral("john"));
    EXPECT_TRUE(prompts.opened.empty()) << "No leaves the folder closed";
    // The Yes to the second question opens the Samples folder itself, which openedPaths returns
    // with its trailing slash.
    click("PushButton10");
    EXPECT_EQ(rows(), expected) << "loading twice adds the samples once";
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].kind, test::RecordingPrompts::Shown::Question);
    EXPECT_EQ(prompts.shown[1].title, form->applicationTitleText());
    EXPECT_EQ(openedPaths(), QStringList{samples});
}

TEST_F(FileListPanelTest, OpeningTheFilesOfTheResults)
{
    load();
    // With no results, Open All shows one message and Open Selected opens nothing.
    click("PushButton11");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Nothing to open."));
    click("PushButton3");
    EXPECT_TRUE(prompts.opened.empty());

    const QString a = file(QStringLiteral("a.mdb"));
    const QString b = file(QStringLiteral("b.accdb"));
    const QString upperA = file(QStringLiteral("A.mdb"));
    const QString gone = tree.filePath(QStringLiteral("gone.mdb"));
    // 500 hits cycle over four paths, one of which does not exist on disk.
    std::vector<HitRow> hits;
    for (int i = 0; i < 500; ++i) {
        const QString *files[] = {&b, &gone, &a, &upperA};
        hits.push_back(
            HitRow{*files[i % 4], QStringLiteral("t"), QStringLiteral("T"), QStringLiteral("F")});
    }
    form->results()->append(hits);
    click("PushButton11");
    // Open All opens each existing file once, in first-seen order, and skips the missing one.
    // a.mdb and A.mdb count as two files. The pointer is back to Default afterwards.
    EXPECT_EQ(openedPaths(), (QStringList{b, a, upperA}));
    EXPECT_EQ(form->pointerShape(), Pointer::Default);

    prompts.opened.clear();
    click("PushButton3"); // no row selected
    EXPECT_TRUE(prompts.opened.empty());
    auto *results = control<QAbstractItemView>("ListView2");
    // Row 1 holds the missing path, because 1 % 4 picks gone.
    results->setCurrentIndex(form->results()->index(1, 0));
    click("PushButton3"); // opened without an existence test
    EXPECT_EQ(openedPaths(), QStringList{gone});
}

} // namespace
} // namespace quarrow
