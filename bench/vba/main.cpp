// bench_vba [MODULES] [LINES] [TERMS]: writes a database whose VBA project
// has MODULES modules (default 500) of LINES lines in all (default 200,000),
// then times the module scope searching it for TERMS terms (default 1,000):
// reading and decompressing the project once, the per-term rows, and the
// whole searchFile() of the module scope. Half the terms occur in the code.

#include "access/database.h"
#include "accesswriter.h"
#include "search/filesearch.h"
#include "search/modulesearch.h"
#include "vba/vbaproject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <variant>

using namespace quarrow;

namespace {

class Counter : public FileEvents
{
public:
    void hit(HitRow) override { ++hits; }
    void failure(const Failure &) override { ++failures; }
    long hits = 0;
    long failures = 0;
};

DatabaseDesign project(int modules, int lines)
{
    DatabaseDesign design;
    design.format = AccessFormat::Ace12;
    const int perModule = lines / modules;
    for (int m = 0; m < modules; ++m) {
        QString code = QStringLiteral("Option Compare Database\n");
        for (int l = 1; l < perModule; ++l)
            code += QStringLiteral("    Total = Total + Rate(%1) * Amount_%2 ' line %3\n")
                        .arg((m * 7 + l) % 1000)
                        .arg(l)
                        .arg(l);
        design.modules.push_back(
            {ModuleDesign::Kind::Standard, QStringLiteral("modBench%1").arg(m), code});
    }
    return design;
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int modules = args.value(1, QStringLiteral("500")).toInt();
    const int lines = args.value(2, QStringLiteral("200000")).toInt();
    const int termCount = args.value(3, QStringLiteral("1000")).toInt();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.accdb"));
    const WriteResult written = writeDatabase(project(modules, lines), path);
    if (!written.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(written.error));
        return 1;
    }
    QStringList terms;
    for (int t = 0; t < termCount; ++t)
        terms << (t % 2 ? QStringLiteral("Rate(%1)").arg(t) : QStringLiteral("Absent%1").arg(t));
    const TermMatcher matcher(terms, CaseMode::IgnoreCase);

    QElapsedTimer timer;
    timer.start();
    const auto database = Database::open(path);
    const VbaProject read = readVbaProject(*database);
    const double readMs = ms(timer);
    long projectLines = 0;
    for (const VbaModule &m : read.modules)
        projectLines += m.lines.size();

    timer.restart();
    const auto events = moduleSearchEvents(path, read, matcher);
    const double rowsMs = ms(timer);

    SearchOptions options;
    options.regularTables = false;
    options.modules = true;
    options.mode = SearchOptions::TermMode::Multiple;
    options.terms = terms;
    Counter counter;
    timer.restart();
    searchFile(path, options, matcher, counter);
    const double wholeMs = ms(timer);

    std::printf("project: %zu modules, %ld lines; %d terms\n", read.modules.size(), projectLines,
                termCount);
    std::printf("read and decompress once: %8.1f ms\n", readMs);
    std::printf("rows for all terms:       %8.1f ms (%zu rows)\n", rowsMs, events.size());
    std::printf("searchFile, module scope: %8.1f ms (%ld rows, %ld failures)  goal < 1000 ms\n",
                wholeMs, counter.hits, counter.failures);
    return 0;
}
