/*
 * Test helpers that read a written database back through outside programs and turn what those
 * programs print into values the tests compare. Every tool call goes through runTool, whose exit
 * code stays -1 when the program cannot start, runs past its limit or crashes.
 */
#include "oracles.h"

#include "accesswriter.h"

#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

// PrintTo sits in Qt's namespace so gtest finds it by argument-dependent lookup. The value is
// wrapped in a one-element array because QJsonDocument holds only an array or an object.
QT_BEGIN_NAMESPACE
void PrintTo(const QJsonValue &value, std::ostream *os)
{
    *os << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}
QT_END_NAMESPACE

namespace quarrow::test {

ToolRun runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    ToolRun run;
    // A program that has not started within 10 s returns exitCode -1 and no output.
    if (!process.waitForStarted(10000))
        return run;
    // After 60 s the process is killed and reaped so it cannot outlive the test. The exit code
    // stays -1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash counts as -1, whatever exitCode() reports.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QJsonObject readWithMdbReader(const QString &file, const QStringList &args)
{
    const QString script = QStringLiteral(QUARROW_ORACLE_DIR "/dump.mjs");
    const ToolRun run = runTool(QStringLiteral("node"), QStringList{script, file} + args);
    const QJsonDocument doc = QJsonDocument::fromJson(run.out);
    // When node or the script fails, stdout is not a JSON object. The error then carries the exit
    // code and up to 500 bytes of stderr.
    if (!doc.isObject())
        return {{QStringLiteral("error"),
                 QStringLiteral("mdb-reader did not run (exit %1): %2 — run scripts/setup.sh")
                     .arg(run.exitCode)
                     .arg(QString::fromUtf8(run.err.left(500)))}};
    return doc.object();
}

std::vector<QStringList> exportTable(const QString &file, const QString &table)
{
    // Control characters 0x1F and 0x1E separate cells and rows, so commas, quotes and newlines
    // inside data cannot split them.
    const ToolRun run =
        runTool(QStringLiteral("mdb-export"),
                {QStringLiteral("-H"), QStringLiteral("-Q"), QStringLiteral("-d"),
                 QStringLiteral("\x1f"), QStringLiteral("-R"), QStringLiteral("\x1e"),
                 QStringLiteral("-0"), kNull, QStringLiteral("-b"), QStringLiteral("hex"),
                 QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S"), file, table});
    // EXPECT rather than ASSERT, so a failing run still returns whatever rows it printed.
    EXPECT_EQ(run.exitCode, 0) << "mdb-export " << table.toStdString() << ": "
                               << run.err.toStdString();
    std::vector<QStringList> rows;
    const QString text = QString::fromUtf8(run.out);
    // SkipEmptyParts drops the empty piece after a final row separator, so empty output gives no
    // rows.
    for (const QString &line : text.split(QLatin1Char('\x1e'), Qt::SkipEmptyParts))
        rows.push_back(line.split(QLatin1Char('\x1f')));
    return rows;
}

QString writeFixture(const QTemporaryDir &dir, const QString &name, const DatabaseDesign &design)
{
    const QString path = dir.filePath(name);
    const WriteResult result = writeDatabase(design, path);
    if (!result.ok()) {
        // ADD_FAILURE does not stop the test, so callers must check for the empty path.
        ADD_FAILURE() << result.error.toStdString();
        return {};
    }
    return path;
}

QJsonArray readerRows(const QJsonObject &dump, const QString &table)
{
    // A missing key at any level yields an empty array, because an absent value converts to an
    // empty object.
    return dump.value(QStringLiteral("tables"))
        .toObject()
        .value(table)
        .toObject()
        .value(QStringLiteral("rows"))
        .toArray();
}

} // namespace quarrow::test
