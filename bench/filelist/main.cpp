// bench_folderscan [FOLDERS [FILES_PER_FOLDER]]
//
// Generates a folder tree (default 1,000 folders of 10 files each: 6 .mdb,
// 2 .accdb, a text file and a "~$" lock file), then clicks "Add All Access
// File(s) In Folder" on the real window (offscreen) and prints the scan's
// time, the rows added and the longest stall of the event loop, measured by
// a timer that ticks every 2 ms. The walk alone (collectAccessFiles on this
// thread) is timed beside it.
#include "filelistmodel.h"
#include "filelistpanel.h"
#include "files/folderscan.h"
#include "form1.h"
#include "recordingprompts.h"
#include "settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void touch(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Folders spread over three levels: a tenth of them at the top, the rest
// below, so that the walk goes wide and deep.
int generate(const QString &root, int folders, int filesPerFolder)
{
    const char *kinds[] = {".mdb", ".mdb",   ".mdb",   ".mdb", ".mdb",
                           ".mdb", ".accdb", ".accdb", ".txt", ".laccdb"};
    QStringList made;
    int top = qMax(1, folders / 10);
    for (int i = 0; i < top && made.size() < folders; ++i)
        made.append(root + QStringLiteral("/top%1").arg(i));
    for (int i = 0; made.size() < folders; ++i)
        made.append(made.at(i) + QStringLiteral("/sub%1").arg(i));
    int files = 0;
    for (const QString &folder : std::as_const(made)) {
        QDir().mkpath(folder);
        for (int f = 0; f < filesPerFolder; ++f) {
            const QString kind = QString::fromLatin1(kinds[f % 10]);
            const QString name = kind == QLatin1String(".laccdb") ? QStringLiteral("~$lock")
                                                                  : QStringLiteral("file%1").arg(f);
            touch(folder + QLatin1Char('/') + name + kind);
            ++files;
        }
    }
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int folders = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int perFolder = argc > 2 ? std::atoi(argv[2]) : 10;

    QTemporaryDir tree;
    QTemporaryDir config;
    const int files = generate(tree.path(), folders, perFolder);

    QElapsedTimer walk;
    walk.start();
    const qsizetype direct = quarrow::collectAccessFiles(tree.path()).size();
    const double walkMs = walk.nsecsElapsed() / 1e6;

    quarrow::SettingsStore settings(config.filePath(QStringLiteral("Quarrow.ini")));
    quarrow::test::RecordingPrompts prompts;
    prompts.folders = {tree.path()};
    quarrow::Form1 window({&settings, &prompts, config.path(), {}});
    window.Form_Load();
    window.show();
    // The first paint of the window is not part of the scan.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestStall = qMax(longestStall, now - lastTick);
        lastTick = now;
        ++ticks;
    });
    qint64 firstRow = -1;
    QObject::connect(window.fileList(), &QAbstractItemModel::rowsInserted, [&] {
        if (firstRow < 0)
            firstRow = clock.nsecsElapsed();
    });
    QEventLoop loop;
    QObject::connect(window.fileListPanel(), &quarrow::FileListPanel::collectingFinished, &loop,
                     &QEventLoop::quit);

    clock.start();
    ticker.start(2);
    QTimer::singleShot(0, [&] {
        lastTick = clock.nsecsElapsed();
        window.findChild<QPushButton *>(QStringLiteral("PushButton6"))->click();
    });
    loop.exec();
    const double scanMs = clock.nsecsElapsed() / 1e6;
    ticker.stop();
    const qint64 longestAfter = qMax(longestStall, clock.nsecsElapsed() - lastTick);

    std::printf("tree: %d folders, %d files, %lld Access files\n", folders, files,
                static_cast<long long>(direct));
    std::printf("walk on one thread (collectAccessFiles): %.1f ms\n", walkMs);
    std::printf("folder button, click to last row: %.1f ms, %d rows%s\n", scanMs,
                window.fileList()->rowCount(),
                window.fileList()->rowCount() == direct ? "" : " (MISMATCH)");
    std::printf("first row after: %.1f ms\n", firstRow / 1e6);
    std::printf("event loop meanwhile: %d ticks of 2 ms, longest stall %.1f ms\n", ticks,
                longestAfter / 1e6);
    return window.fileList()->rowCount() == direct ? 0 : 1;
}
