// mkbenchdata OUTDIR [--scale S]: writes the benchmark databases bench.mdb
// (Jet 4) and bench.accdb (ACE 12) into OUTDIR, with manifest.json listing
// row counts and the planted needles.

#include "accesswriter.h"
#include "benchdata.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes large benchmark Access databases."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("outdir"),
        QStringLiteral("folder for bench.mdb, bench.accdb, manifest.json"));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"), QStringLiteral("row-count factor (1 = about 200 MB per file)"),
        QStringLiteral("factor"), QStringLiteral("1"));
    parser.addOption(scaleOption);
    parser.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // showHelp prints the usage and exits the process with code 2, the same code the --scale check
    // uses.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QDir dir(parser.positionalArguments().first());
    // mkpath also succeeds when the folder already exists. It runs before --scale is checked, so a
    // bad scale still leaves the folder behind.
    if (!QDir().mkpath(dir.path())) {
        err << dir.path() << ": cannot create the folder\n";
        return 1;
    }
    bool ok = false;
    const double scale = parser.value(scaleOption).toDouble(&ok);
    if (!ok || scale <= 0) {
        err << "--scale needs a positive number\n";
        return 2;
    }
    QJsonObject manifest;
    // Both formats are built by the same plan function with the same scale, so their row and
    // needle counts match.
    for (const auto &[format, name] :
         {std::pair{quarrow::AccessFormat::Jet4, QStringLiteral("bench.mdb")},
          std::pair{quarrow::AccessFormat::Ace12, QStringLiteral("bench.accdb")}}) {
        QElapsedTimer timer;
        timer.start();
        const quarrow::BenchPlan plan = quarrow::benchDatabase(format, scale);
        const QString path = dir.filePath(name);
        const quarrow::WriteResult result = quarrow::writeDatabase(plan.design, path);
        // A failed write ends the run before manifest.json is written.
        if (!result.ok()) {
            err << result.error << '\n';
            return 1;
        }
        manifest.insert(name, plan.manifest);
        // The size is given in whole MiB, rounded down by integer division.
        out << path << ": " << QFileInfo(path).size() / (1024 * 1024) << " MiB, "
            << plan.manifest.value(QStringLiteral("rows")).toInteger() << " rows, "
            << plan.manifest.value(QStringLiteral("needles")).toInteger() << " needles, "
            << timer.elapsed() / 1000.0 << " s\n";
        out.flush();
    }
    // QSaveFile writes to a temporary file and replaces manifest.json only on commit, so a failed
    // write leaves no partial file.
    QSaveFile file(dir.filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(manifest).toJson()) < 0 ||
        !file.commit()) {
        err << file.fileName() << ": cannot write\n";
        return 1;
    }
    return 0;
}
