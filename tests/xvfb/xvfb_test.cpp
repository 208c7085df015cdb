// What only a real display shows: a drag from another program onto the file
// list, and the sample button clicked with the real pointer. The binary starts
// an Xvfb display of its own and drives it with xdotool; a drag source written
// with PyQt5 (dragsource.py) plays the file manager. Every case skips when
// Xvfb, xdotool or PyQt5 is missing.
#include "filelistmodel.h"
#include "filelistpanel.h"
#include "files/folderscan.h"
#include "form1.h"
#include "recordingprompts.h"
#include "tempsettings.h"
#include "waitfor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstring>

namespace quarrow {
namespace {

QString gMissing; // why the cases skip, empty when the display is up

// Debian's python3-pyqt5 belongs to the system's interpreter, which another
// python3 earlier on the PATH may hide.
QString python()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo::exists(system) ? system : QStringLiteral("python3");
}

QString startDisplay(QProcess &xvfb)
{
    for (const char *tool : {"Xvfb", "xdotool", "python3"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool) + QStringLiteral(" is missing");
    }
    if (QProcess::execute(python(),
                          {QStringLiteral("-c"), QStringLiteral("import PyQt5.QtWidgets")}) != 0)
        return QStringLiteral("python3-pyqt5 is missing");
    for (int n = 140; n < 180; ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (QFileInfo::exists(socket) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1600x900x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        for (int i = 0; i < 50 && !QFileInfo::exists(socket); ++i)
            QThread::msleep(100);
        if (!QFileInfo::exists(socket)) {
            xvfb.kill();
            xvfb.waitForFinished();
            continue;
        }
        qputenv("DISPLAY", QStringLiteral(":%1").arg(n).toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        return {};
    }
    return QStringLiteral("no free display for Xvfb");
}

// Runs xdotool while the window keeps answering the display.
void xdotool(const QStringList &arguments, int settleMs = 60)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    while (!tool.waitForFinished(10))
        QCoreApplication::processEvents();
    QTest::qWait(settleMs);
}

void pointerTo(QPoint at)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

// Saves what the display shows, for people to look at, when asked to.
void screenshot(const char *name)
{
    const QString folder = qEnvironmentVariable("QUARROW_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') +
                                                             QString::fromLatin1(name));
}

class XvfbTest : public ::testing::Test
{
protected:
    test::TempSettings settings;
    test::RecordingPrompts prompts;
    std::unique_ptr<Form1> form;

    void SetUp() override
    {
        if (!gMissing.isEmpty())
            GTEST_SKIP() << gMissing.toStdString();
    }
    void open(const QString &programFolder)
    {
        form = std::make_unique<Form1>(
            Form1Environment{&settings.store(), &prompts, programFolder, {}});
        ASSERT_TRUE(form->Form_Load());
        form->move(0, 0);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QTest::qWait(200);
    }
    QStringList rows() const { return form->fileList()->paths(); }
    QPoint centerOf(QWidget *w) const { return w->mapToGlobal(w->rect().center()); }
};

TEST_F(XvfbTest, RealDragOfAFolderFromAnotherProgram)
{
    QTemporaryDir tree;
    for (const char *name :
         {"drop/a.mdb", "drop/notes.txt", "drop/~$a.laccdb", "drop/sub/b.accdb"}) {
        const QString p = tree.filePath(QString::fromUtf8(name));
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString folder = tree.filePath(QStringLiteral("drop"));
    open(QString());

    QProcess source;
    source.start(python(), {QStringLiteral(QUARROW_DRAG_SOURCE), QStringLiteral("1300"),
                            QStringLiteral("100"), folder});
    ASSERT_TRUE(source.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(test::waitFor(
        [&] { return (said += source.readAllStandardOutput()).contains("ready"); }, 15000))
        << said.toStdString() << source.readAllStandardError().toStdString();

    const QPoint from(1400, 200);
    const QPoint to =
        centerOf(form->findChild<QTreeView *>(QStringLiteral("ListView1"))->viewport());
    pointerTo(from);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}, 300);
    for (int step = 1; step <= 12; ++step)
        pointerTo(from + (to - from) * step / 12);
    pointerTo(to + QPoint(3, 3));
    screenshot("drag-over.png");
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}, 300);

    QStringList expected;
    collectFolderFiles(folder, FolderFiles::AnyFile, [&](const QStringList &files) {
        expected += files;
        return true;
    });
    ASSERT_EQ(expected.size(), 3);
    EXPECT_TRUE(test::waitFor([&] { return rows() == expected; }))
        << rows().join(QLatin1Char('\n')).toStdString()
        << "\nsource: " << (said + source.readAll()).toStdString();
    screenshot("after-drop.png");
    source.kill();
    source.waitForFinished();
}

TEST_F(XvfbTest, RealMouseDragMovesARow)
{
    open(QString());
    const QStringList start{QStringLiteral("/a.mdb"), QStringLiteral("/b.mdb"),
                            QStringLiteral("/c.mdb")};
    form->fileList()->append(start);
    auto *list = form->findChild<QTreeView *>(QStringLiteral("ListView1"));
    auto rowAt = [&](int row) {
        return list->viewport()->mapToGlobal(
            list->visualRect(form->fileList()->index(row)).center());
    };
    pointerTo(rowAt(0));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 8; ++step)
        pointerTo(rowAt(0) + (rowAt(2) - rowAt(0)) * step / 8);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    // The dragged row followed the pointer over b to the end.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("/b.mdb"), QStringLiteral("/c.mdb"),
                                   QStringLiteral("/a.mdb")}));
}

TEST_F(XvfbTest, SampleButtonListsEverySampleDatabase)
{
    const QString program = QStringLiteral(QUARROW_PROGRAM_FOLDER);
    const QStringList names =
        QDir(program + QStringLiteral("/Samples")).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << "the build generates the samples";
    open(program); // the first start records them
    prompts.answers = {false};
    const QPoint button = centerOf(form->findChild<QPushButton *>(QStringLiteral("PushButton10")));
    pointerTo(button);
    xdotool({QStringLiteral("click"), QStringLiteral("1")}, 300);
    QStringList expected;
    for (const QString &name : names)
        expected.append(program + QStringLiteral("/Samples/") + name);
    EXPECT_TRUE(test::waitFor([&] { return rows() == expected; }))
        << rows().join(QLatin1Char('\n')).toStdString();
    screenshot("samples.png");
}

} // namespace
} // namespace quarrow

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    QProcess xvfb;
    if (listing)
        quarrow::gMissing = QStringLiteral("listing only");
    else
        quarrow::gMissing = quarrow::startDisplay(xvfb);
    if (!quarrow::gMissing.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(3000);
    }
    return result;
}
