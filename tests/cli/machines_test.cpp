// The recipe that spreads a search over several machines with GNU Parallel
// (examples/find-on-machines.sh), run with this machine standing in for
// them: its output must be exactly one quarrow-find's over the same list.

#include "searchfixtures.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

struct Result
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Result run(const QString &program, const QStringList &arguments, const QString &input = {},
           const QStringList &environment = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &e : environment)
        env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(env);
    if (!input.isEmpty())
        p.setStandardInputFile(input);
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

DatabaseDesign notes(const QStringList &values)
{
    DatabaseDesign design;
    TableDesign table;
    table.name = QStringLiteral("Notes");
    table.columns = {{QStringLiteral("Text"), ColumnType::Text}};
    for (const QString &v : values)
        table.rows.push_back({v});
    design.tables = {table};
    return design;
}

QString writeText(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

TEST(FindOnMachines, GivesWhatOneSearchOverTheListGives)
{
    if (QStandardPaths::findExecutable(QStringLiteral("parallel")).isEmpty())
        GTEST_SKIP() << "no GNU Parallel (scripts/setup.sh --tests installs it)";
    QTemporaryDir dir;
    QByteArray list;
    QByteArray sound; // the files before the broken one
    for (int i = 0; i < 13; ++i) {
        QStringList values;
        for (int r = 0; r <= i % 4; ++r)
            values << QStringLiteral("file %1 row %2 %3").arg(i).arg(r).arg(i % 3 ? QStringLiteral("needle") : QStringLiteral("hay"));
        list += test::writeFixture(dir, QStringLiteral("db%1.mdb").arg(i), notes(values)).toUtf8() + '\n';
        if (i == 6) { // a file that fails, in the middle of the list
            sound = list;
            list += writeText(dir, QStringLiteral("broken.mdb"), "not a database").toUtf8() + '\n';
        }
    }
    const QString listFile = writeText(dir, QStringLiteral("list.txt"), list);
    const QString machines = writeText(dir, QStringLiteral("machines"), ":\n");
    const QString script = QStringLiteral(QUARROW_SOURCE_DIR "/examples/find-on-machines.sh");
    const QString find = QStringLiteral(QUARROW_FIND);

    const QStringList terms{QStringLiteral("-e"), QStringLiteral("needle"), QStringLiteral("-e"), QStringLiteral("ROW 1")};
    const Result one = run(find, QStringList{QStringLiteral("-"), QStringLiteral("--format"), QStringLiteral("jsonl")} + terms, listFile);
    ASSERT_FALSE(one.out.isEmpty());
    ASSERT_EQ(one.status, 2) << "the broken file fails";

    // Pieces of 2 paths, several at once on "this machine".
    const Result spread = run(QStringLiteral("/bin/bash"), QStringList{script, machines, listFile} + terms, {},
                              {QStringLiteral("QUARROW_FIND=") + find, QStringLiteral("QUARROW_PIECE=2")});
    EXPECT_EQ(spread.out, one.out);
    EXPECT_EQ(spread.err, one.err);
    EXPECT_EQ(spread.status, one.status);

    // Nothing found anywhere: 1, as quarrow-find gives.
    const QString clean = writeText(dir, QStringLiteral("clean.txt"), sound);
    const Result none = run(QStringLiteral("/bin/bash"),
                            {script, machines, clean, QStringLiteral("-e"), QStringLiteral("absent")}, {},
                            {QStringLiteral("QUARROW_FIND=") + find, QStringLiteral("QUARROW_PIECE=3")});
    EXPECT_EQ(none.status, 1) << none.err.constData();
    EXPECT_TRUE(none.out.isEmpty());
}

} // namespace
} // namespace quarrow
