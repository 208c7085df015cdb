// bench_outputs [ROWS] [--unicode] [--keep]: a results list of ROWS hit rows
// (default 1,000,000, every row ticked) saved as a text file, copied as
// clipboard text and exported as an .xlsx workbook.
//
// Part 1, the core functions: each output runs in a child process forked
// after the rows were built, so that its peak memory can be told apart; the
// figure printed is the child's peak resident size above the rows' own.
// Part 2, the window's buttons (offscreen): the same three outputs through
// ResultsOutputs, with a 5 ms timer on the UI thread; the longest gap between
// its ticks is the longest the window could not repaint.
// --unicode puts a Cyrillic word in every tenth row, so the text file is
// written as UTF-8. Files go to a temporary folder, removed unless --keep.

#include "output/clipboardtext.h"
#include "output/resultstext.h"
#include "output/resultsworkbook.h"
#include "recordingprompts.h"
#include "resultsmodel.h"
#include "resultsoutputs.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace quarrow;

namespace {

// A line of /proc/self/status in kB: "VmRSS:" now, "VmHWM:" the peak.
long statusKb(const char *key)
{
    long kb = 0;
    const size_t length = std::strlen(key);
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, key, length) == 0)
                kb = std::atol(line + length);
        }
        std::fclose(status);
    }
    return kb;
}

long rssKb()
{
    return statusKb("VmRSS:");
}

std::vector<HitRow> makeRows(int count, bool unicode)
{
    std::vector<HitRow> rows;
    rows.reserve(count);
    std::vector<QString> files;
    for (int i = 0; i < 200; ++i)
        files.push_back(QStringLiteral("/data/archive/2024/customers-%1.accdb").arg(i, 3, 10,
                                                                                   QLatin1Char('0')));
    const QString table = QStringLiteral("Orders");
    const QString field = QStringLiteral("ShippingNotes");
    for (int i = 0; i < count; ++i) {
        QString text = QStringLiteral("Smith – order %1 shipped to 12 Main Street, Springfield; "
                                      "paid €%2")
                           .arg(i)
                           .arg(i % 977);
        if (unicode && i % 10 == 0)
            text += QStringLiteral(" Жуков");
        rows.push_back({files[i % files.size()], text, table, field, true});
    }
    return rows;
}

// Runs `step` in a child process; prints its time and its peak resident
// size above the size it started with (a forked process's peak starts at its
// size at the fork).
void measured(const char *name, const std::function<QString()> &step)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const long startKb = rssKb();
        QElapsedTimer timer;
        timer.start();
        const QString detail = step();
        const double seconds = timer.elapsed() / 1000.0;
        char buffer[512];
        const int n = std::snprintf(buffer, sizeof buffer, "%8.2f s  %-18s peak +%ld MiB", seconds,
                                    detail.toUtf8().constData(),
                                    (statusKb("VmHWM:") - startKb) / 1024);
        if (write(pipeFds[1], buffer, n) < 0)
            _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    char buffer[512] = {};
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer - 1);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("  %-28s %s\n", name, got > 0 ? buffer : "(failed)");
}

// Clicks one button of the outputs and waits for its job, watching the UI
// thread's timer.
void throughWindow(const char *name, ResultsOutputs &outputs,
                   void (ResultsOutputs::*click)())
{
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    QEventLoop loop;
    QObject::connect(&outputs, &ResultsOutputs::jobFinished, &loop, &QEventLoop::quit);

    QElapsedTimer total;
    total.start();
    sinceTick.start();
    ticker.start();
    QElapsedTimer clickTime;
    clickTime.start();
    (outputs.*click)();
    const qint64 clickMs = clickTime.elapsed();
    if (outputs.runningJobs() > 0)
        loop.exec();
    ticker.stop();
    longestGap = std::max(longestGap, sinceTick.elapsed());
    std::printf("  %-28s %8.2f s  click returned in %lld ms, longest UI pause %lld ms\n", name,
                total.elapsed() / 1000.0, static_cast<long long>(clickMs),
                static_cast<long long>(longestGap));
}

} // namespace

int main(int argc, char **argv)
{
    int count = 1000000;
    bool unicode = false;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--unicode") == 0)
            unicode = true;
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else
            count = std::atoi(argv[i]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir dir;
    dir.setAutoRemove(!keep);
    const long before = rssKb();
    std::vector<HitRow> rows = makeRows(count, unicode);
    std::printf("%d rows%s; the rows take %ld MiB; folder %s\n", count,
                unicode ? " (every tenth with Cyrillic)" : "", (rssKb() - before) / 1024,
                qPrintable(dir.path()));

    std::printf("core functions (each in a child process):\n");
    const QString textPath = dir.filePath(QStringLiteral("results.txt"));
    measured("text file, whole text", [&] {
        WriteTextFile(BuildResultsText(rows), textPath);
        return QStringLiteral("%1 MiB").arg(QFileInfo(textPath).size() / 1048576.0, 0, 'f', 1);
    });
    measured("text file, in blocks", [&] {
        WriteResultsTextFile(rows, textPath);
        return QStringLiteral("%1 MiB").arg(QFileInfo(textPath).size() / 1048576.0, 0, 'f', 1);
    });
    measured("clipboard text", [&] {
        const QString text = BuildClipboardText(rows);
        return QStringLiteral("%1 M characters").arg(text.size() / 1e6, 0, 'f', 1);
    });
    const QString xlsxPath = dir.filePath(QStringLiteral("results.xlsx"));
    measured("xlsx (constant memory)", [&] {
        WriteResultsWorkbook(rows, xlsxPath, dir.path());
        return QStringLiteral("%1 MiB").arg(QFileInfo(xlsxPath).size() / 1048576.0, 0, 'f', 1);
    });

    QApplication app(argc, argv);
    ResultsModel model;
    model.append(std::move(rows));
    test::RecordingPrompts prompts;
    prompts.files = {{dir.filePath(QStringLiteral("window.txt"))}};
    ResultsOutputs outputs({&model, &prompts, [] { return QStringLiteral("Quarrow"); },
                            [](bool) {}, [] { return QStringLiteral("bench.desktop"); },
                            dir.path()});
    std::printf("through the window's buttons (offscreen):\n");
    throughWindow("Save Results As Text File", outputs, &ResultsOutputs::PushButton4_Click);
    throughWindow("Copy Results To Clipboard", outputs, &ResultsOutputs::PushButton8_Click);
    std::printf("  clipboard now holds %.1f M characters\n",
                QGuiApplication::clipboard()->text().size() / 1e6);
    throughWindow("Save Results As Excel File", outputs, &ResultsOutputs::PushButton13_Click);
    for (const Failure &f : prompts.reports)
        std::printf("  failure: %s\n", f.description.toUtf8().constData());
    std::printf("peak resident size of the whole run: %ld MiB\n", statusKb("VmHWM:") / 1024);
    return 0;
}
