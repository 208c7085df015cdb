// bench_reader FILE... [--no-mdbtools]: reads every local table of each file
// (each value turned into its text form) and prints rows per second and MB
// per second, then runs `mdb-export` over the same tables and prints its time
// and the ratio. Memory: the peak resident size of this process.

#include "access/accesserror.h"
#include "access/cursor.h"
#include "access/database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace quarrow;

namespace {

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The reader's own memory is the anonymous part of the resident size (the
// rest is the program's code).
// A line of /proc/self/status ("RssAnon:") in kB.
long statusKb(const char *key)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, key, std::strlen(key)) == 0)
            value = std::atol(line + std::strlen(key));
    std::fclose(status);
    return value;
}

struct Figures
{
    qint64 rows = 0;
    qint64 values = 0;
    qint64 textUnits = 0;
    QStringList tables;
    long ownKb = 0; // anonymous memory after the last table, database open
};

Figures readAll(const QString &path)
{
    Figures figures;
    const auto database = Database::open(path);
    for (const TableEntry &table : database->tables()) {
        if (table.type == QLatin1String("LINK") || table.type == QLatin1String("PASS-THROUGH"))
            continue;
        try {
            auto cursor = database->openTable(table.name);
            figures.tables << table.name;
            for (; !cursor->eof(); cursor->moveNext()) {
                ++figures.rows;
                for (int i = 0; i < cursor->fieldCount(); ++i) {
                    if (cursor->isNull(i))
                        continue;
                    figures.textUnits += cursor->text(i).size();
                    ++figures.values;
                }
            }
        } catch (const RuntimeError &error) {
            std::fprintf(stderr, "  %s\n", qPrintable(error.description()));
        }
    }
    figures.ownKb = statusKb("RssAnon:");
    return figures;
}

// Seconds mdb-export takes for all `tables`, or -1 when it is missing.
double mdbExportSeconds(const QString &path, const QStringList &tables)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
        return -1;
    QElapsedTimer timer;
    timer.start();
    for (const QString &table : tables) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral("mdb-export"), {QStringLiteral("-b"), QStringLiteral("hex"), path, table});
        process.waitForFinished(-1);
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reads every table of Access files and prints throughput."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Access database files."));
    const QCommandLineOption noMdbtools(QStringLiteral("no-mdbtools"), QStringLiteral("Do not time mdb-export."));
    parser.addOption(noMdbtools);
    parser.process(app);

    std::printf("%-28s %10s %10s %9s %10s %9s %11s %7s\n", "file", "MB", "rows", "seconds", "rows/s", "MB/s",
                "mdb-export", "ratio");
    for (const QString &path : parser.positionalArguments()) {
        const double megabytes = QFileInfo(path).size() / 1e6;
        QElapsedTimer timer;
        timer.start();
        Figures figures;
        try {
            figures = readAll(path);
        } catch (const RuntimeError &error) {
            std::printf("%s: %s\n", qPrintable(path), qPrintable(error.description()));
            continue;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double theirs = parser.isSet(noMdbtools) ? -1 : mdbExportSeconds(path, figures.tables);
        std::printf("%-28s %10.1f %10lld %9.3f %10.0f %9.1f %11.3f %7.1f\n", qPrintable(QFileInfo(path).fileName()),
                    megabytes, static_cast<long long>(figures.rows), seconds, figures.rows / seconds, megabytes / seconds,
                    theirs, theirs > 0 ? theirs / seconds : 0.0);
        std::printf("%-28s memory after reading: %ld MB own\n", "", figures.ownKb / 1024);
    }
    std::printf("peak resident memory: %ld MB\n", peakRssKb() / 1024);
    return 0;
}
