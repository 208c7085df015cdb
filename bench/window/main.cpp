// bench_window [--term TEXT] [--jobs N] FILE...: searches the files with the
// window as a user would (Text1, the file list, PushButton7) and prints the
// time until the run ends, the longest the event loop went without running a
// 2 ms timer, the rows listed and the memory held (per row, and per row
// beside the rows' own text), the memory left after "Clear List"; then times
// quarrow-find (beside this program) on the same files and term, and prints
// the ratio. Memory is the process's anonymous resident memory (RssAnon).
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "filelistmodel.h"
#include "form1.h"
#include "recordingprompts.h"
#include "resultsmodel.h"
#include "search/searchcontroller.h"
#include "searchpanel.h"
#include "settingsstore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <QFile>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>

using namespace quarrow;

namespace {

// Counts what the window would show instead of showing it.
// The texts of the plain messages shown, joined by "|".
QString shownTexts(const quarrow::test::RecordingPrompts &prompts)
{
    QStringList texts;
    for (const auto &shown : prompts.shown)
        if (shown.kind == quarrow::test::RecordingPrompts::Shown::Message)
            texts.append(shown.text);
    return texts.join(QLatin1Char('|'));
}

long statusKb(const char *key)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, key, length) == 0) {
            kb = std::atol(line + length);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readLine().split(' ').value(0);
}

double findSeconds(const QStringList &files, const QString &term)
{
    QProcess find;
    find.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/quarrow-find"));
    find.setArguments(QStringList{QStringLiteral("-e"), term} + files);
    find.setStandardOutputFile(QProcess::nullDevice());
    find.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    find.start();
    if (!find.waitForFinished(-1))
        return -1;
    return clock.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption termOption(QStringLiteral("term"), QStringLiteral("The term."),
                                        QStringLiteral("TEXT"), QStringLiteral("QuarrowNeedle42"));
    parser.addOption(termOption);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Databases."),
                                 QStringLiteral("FILE..."));
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    const QString term = parser.value(termOption);
    if (files.isEmpty())
        parser.showHelp(2);

    // quarrow-find first: it also brings the files into the page cache.
    const double findBefore = findSeconds(files, term);

    QTemporaryDir folder;
    SettingsStore settings(folder.filePath(QStringLiteral("Quarrow.ini")));
    quarrow::test::RecordingPrompts prompts;
    Form1 window({&settings, &prompts, folder.path(), {}});
    window.Form_Load();
    window.show();
    window.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(term);
    window.fileList()->append(files);
    app.processEvents();

    const long anonBefore = statusKb("RssAnon:");
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    // On a busy machine the UI thread also waits for a core: the time it
    // spent on the CPU between two ticks is the work that held the loop.
    double lastCpu = threadCpuMs();
    double longestCpu = 0;
    std::vector<std::pair<qint64, size_t>> stalls; // gaps over 50 ms, rows then
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        const double cpu = threadCpuMs();
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        lastCpu = cpu;
        longestGap = std::max(longestGap, gap);
        if (gap > 50)
            stalls.emplace_back(gap, window.results()->rows().size());
    });

    QEventLoop loop;
    QObject::connect(&window.search()->controller(), &SearchController::finished, &loop,
                     [&] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start();
    window.findChild<QPushButton *>(QStringLiteral("PushButton7"))->click();
    loop.exec();
    const double seconds = clock.elapsed() / 1000.0;
    ticker.stop();
    const long anonAfter = statusKb("RssAnon:");

    const size_t rows = window.results()->rows().size();
    const double textBytes = double(window.results()->rows().textUnits()) * 2;
    // The next run starts by clearing the list: that is a stall too.
    QElapsedTimer clearClock;
    clearClock.start();
    window.findChild<QPushButton *>(QStringLiteral("PushButton2"))->click();
    const qint64 clearMs = clearClock.elapsed();
    app.processEvents();
    const long anonCleared = statusKb("RssAnon:");

    const double findAfter = findSeconds(files, term);
    const double find = findAfter > 0 && findAfter < findBefore ? findAfter : findBefore;

    std::printf("term \"%s\", %lld files\n", qPrintable(term),
                static_cast<long long>(files.size()));
    std::printf("window: %.2f s, %zu rows, %zu reports, \"%s\"\n", seconds, rows, prompts.reports.size(),
                qPrintable(shownTexts(prompts)));
    std::printf("longest event-loop stall: %lld ms wall clock (%zu over 50 ms), %.0f ms of UI "
                "thread CPU time; load average %s\n",
                static_cast<long long>(longestGap), stalls.size(), longestCpu,
                loadAverage().constData());
    for (size_t i = 0; i < stalls.size() && i < 10; ++i)
        std::printf("  %lld ms at %zu rows\n", static_cast<long long>(stalls[i].first),
                    stalls[i].second);
    std::printf("clearing the list: %lld ms\n", static_cast<long long>(clearMs));
    std::printf("quarrow-find: %.2f s (best of two); window / find: %.2f\n", find, seconds / find);
    std::printf("memory: rows held %.0f MB (anonymous resident after - before), peak resident "
                "%.0f MB\n",
                (anonAfter - anonBefore) / 1024.0, peakRssKb() / 1024.0);
    if (rows > 0) {
        const double held = (anonAfter - anonBefore) * 1024.0;
        std::printf("per row: %.0f bytes held, of which %.0f the row's own text (UTF-16), %.0f "
                    "beside it\n",
                    held / double(rows), textBytes / double(rows),
                    (held - textBytes) / double(rows));
    }
    std::printf("after \"Clear List\": %.0f MB anonymous resident, %.0f MB above the start\n",
                anonCleared / 1024.0, (anonCleared - anonBefore) / 1024.0);
    return 0;
}
