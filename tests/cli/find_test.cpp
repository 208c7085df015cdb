/*
 * Runs the quarrow-find program (the QUARROW_FIND path) as a child process against Access files
 * written once per suite, and checks its exit status, standard output and standard error. `find`
 * drives it through QProcess with optional standard input and working folder, and `findOnTerminal`
 * spawns it with standard output on a pseudo-terminal so its terminal-only highlight can be seen.
 * The suite's files live in one temporary folder shared by every test through static members, so
 * tests may add files but must not depend on what others added. The statuses checked are 0 for
 * hits, 1 for no hit and 2 for any failure or usage error.
 */
#include "searchfixtures.h"

#include "nativepath.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarrow {
namespace {

// Decoded outcome of one run; status stays -1 when the program did not exit normally.
struct Result
{
    int status = -1;
    QString out;
    QString err;
};

class FindTest : public ::testing::Test
{
protected:
    // Builds the shared tree once: orders.mdb and sub/people.accdb give rows, while the lock,
    // hidden and .bak copies are there to be left out of a folder walk, which
    // FolderIsSearchedByTheFolderRules checks.
    static void SetUpTestSuite()
    {
        sDir = new QTemporaryDir;
        QDir(sDir->path()).mkpath(QStringLiteral("tree/sub"));
        sOrders =
            test::writeFixture(*sDir, QStringLiteral("tree/orders.mdb"), test::ordersDatabase());
        DatabaseDesign other;
        TableDesign people;
        people.name = QStringLiteral("People");
        people.columns = {{QStringLiteral("Name"), ColumnType::Text}};
        // "Jóhn Ünderwood" and "JOHN" let the case tests tell accent folding from plain ASCII
        // folding.
        people.rows = {{QStringLiteral("Jóhn Ünderwood")}, {QStringLiteral("JOHN")}};
        other.format = AccessFormat::Ace12;
        other.tables = {people};
        sPeople = test::writeFixture(*sDir, QStringLiteral("tree/sub/people.accdb"), other);
        test::writeFixture(*sDir, QStringLiteral("tree/~$lock.accdb"), other);
        test::writeFixture(*sDir, QStringLiteral("tree/.hidden.mdb"), other);
        test::writeFixture(*sDir, QStringLiteral("tree/copy.mdb.bak"), other);

        // Names that are not UTF-8, hold a newline or start with a dash.
        QDir(sDir->path()).mkpath(QStringLiteral("odd"));
        QDir(sDir->path()).mkpath(QStringLiteral("empty/sub"));
        other.format = AccessFormat::Jet4;
        const QString plain = test::writeFixture(*sDir, QStringLiteral("odd/plain.mdb"), other);
        // The renamed file is written first under a plain name and then moved with std::rename on
        // native bytes, because the target name cannot travel through the fixture writer as UTF-8.
        sCafe = sDir->filePath(QString::fromUtf16(u"odd/caf\xDCE9.mdb"));
        std::rename(toNativePath(plain).constData(), toNativePath(sCafe).constData());
        // A newline inside the name checks how paths are shown, as \x0A, in one output line.
        sNewline = test::writeFixture(*sDir, QStringLiteral("odd/new\nline.mdb"), other);
        test::writeFixture(*sDir, QStringLiteral("odd/-dash.mdb"), other);

        // Text that would drive a terminal, and a value holding a tab.
        TableDesign hostile;
        // The table name, column name and first value all carry control characters, and the first
        // value also holds "john" so the row is a hit that must be printed.
        hostile.name = QStringLiteral("T\x1b[2J\x07");
        hostile.columns = {{QStringLiteral("F\x9b"), ColumnType::Text}};
        hostile.rows = {{QStringLiteral("\x1b]0;pwned\x07 john \x1b[2J\x9b"
                                        "2J\x7f")},
                        {QStringLiteral("tab\there")}};
        DatabaseDesign controls;
        controls.tables = {hostile};
        sHostile = test::writeFixture(*sDir, QStringLiteral("hostile.mdb"), controls);
    }
    static void TearDownTestSuite()
    {
        // Qt's own removal cannot reach names that are not UTF-8.
        std::filesystem::remove_all(toNativePath(sDir->path()).toStdString());
        delete sDir;
    }

    // An empty folder leaves QProcess in the current folder. Closing the write channel gives the
    // program end of input, so runs that read paths from "-" finish even with no input. Output is
    // decoded as UTF-8 before comparison.
    Result find(const QStringList &arguments, const QByteArray &input = {},
                const QString &folder = {})
    {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral(QUARROW_FIND), arguments);
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Runs quarrow-find with its standard output on a terminal, where the
    // highlight is on; returns that output, line feeds as written.
    Result findOnTerminal(const QStringList &arguments)
    {
        // Arguments go through toNativePath into byte arrays kept alive in `bytes`, because argv
        // only points into them and names that are not UTF-8 must reach the program unchanged.
        int master = -1, slave = -1;
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        std::vector<QByteArray> bytes{QByteArrayLiteral(QUARROW_FIND)};
        for (const QString &a : arguments)
            bytes.push_back(toNativePath(a));
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output is the terminal; standard input and standard error are the null
        // device, so the program sees a terminal on output alone.
        posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, master);
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(slave);
        QByteArray out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            out.append(buffer, n); // ends in EIO once the program has closed the terminal
        ::close(master);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Carriage returns are removed because the terminal turns each written line feed into a
        // carriage return and line feed.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                QString::fromUtf8(out).remove(QLatin1Char('\r')),
                {}};
    }
    static QString tree() { return sDir->filePath(QStringLiteral("tree")); }

    // A path as the output shows it: bytes that are not UTF-8 as \xE9.
    static QString shown(const QString &path) { return displayPath(path); }

    // Shared by every test in the suite; set in SetUpTestSuite and freed in TearDownTestSuite.
    static QTemporaryDir *sDir;
    static QString sOrders;
    static QString sPeople;
    static QString sCafe;
    static QString sNewline;
    static QString sHostile;
};

QTemporaryDir *FindTest::sDir = nullptr;
QString FindTest::sOrders;
QString FindTest::sPeople;
QString FindTest::sCafe;
QString FindTest::sNewline;
QString FindTest::sHostile;

// TSV lines are file, text, table and field separated by tabs. Hits come from orders.mdb and
// sub/people.accdb only, the two stderr lines are the failures inside orders.mdb, and the lock
// file is never reported.
TEST_F(FindTest, FolderIsSearchedByTheFolderRules)
{
    const Result r = find({QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("-e"),
                           QStringLiteral("john"), tree()});
    // orders.mdb's table "Odd]order" fails, so the status is 2 despite the hits.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, sOrders + QStringLiteral("\tJohn Smith\tOrders\tCustomer\n") + sOrders +
                         QStringLiteral("\tOrdered by john\tOrders\tNote\n") + sPeople +
                         QStringLiteral("\tJOHN\tPeople\tName\n"));
    // Each failure line names the file once, whether the description holds it or not.
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2) << r.err.toStdString();
    for (const QString &line : lines)
        EXPECT_EQ(line.count(sOrders), 1) << line.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("lock")));
}

// Each usage error (no term, no file, unknown format, a non-numeric job count) exits with 2 just
// like a file that cannot be read.
TEST_F(FindTest, ExitStatuses)
{
    EXPECT_EQ(find({QStringLiteral("-e"), QStringLiteral("JOHN"), sPeople}).status, 0);
    EXPECT_EQ(find({QStringLiteral("-e"), QStringLiteral("nowhere"), sPeople}).status, 1);
    const Result missing =
        find({QStringLiteral("-e"), QStringLiteral("x"), sDir->filePath(QStringLiteral("no.mdb"))});
    EXPECT_EQ(missing.status, 2);
    // The reader's description names the file; the line does not say it again.
    EXPECT_EQ(missing.err.count(sDir->filePath(QStringLiteral("no.mdb"))), 1)
        << missing.err.toStdString();
    // One line feed means exactly one failure line for the one missing file.
    EXPECT_EQ(missing.err.count(QLatin1Char('\n')), 1);
    // So does a term-list file that cannot be read, whoever describes it.
    for (const QString &list :
         {sDir->filePath(QStringLiteral("no.txt")), sDir->filePath(QStringLiteral("tree"))}) {
        const Result r = find({QStringLiteral("-f"), list, sPeople});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.count(list), 1) << r.err.toStdString();
    }

    EXPECT_EQ(find({sPeople}).status, 2);
    EXPECT_EQ(find({QStringLiteral("-e"), QStringLiteral("x")}).status, 2);
    EXPECT_EQ(find({QStringLiteral("--format"), QStringLiteral("xml"), QStringLiteral("-e"),
                    QStringLiteral("x"), sPeople})
                  .status,
              2);
    EXPECT_EQ(find({QStringLiteral("-j"), QStringLiteral("many"), QStringLiteral("-e"),
                    QStringLiteral("x"), sPeople})
                  .status,
              2);
}

// With -c the lower-case "ünder" misses "Ünderwood", so the status is 1.
TEST_F(FindTest, CaseTermsAndTermFiles)
{
    const QStringList tsv{QStringLiteral("--format"), QStringLiteral("tsv")};
    // Ignore case folds accented capitals too; match case does not.
    EXPECT_EQ(find(tsv + QStringList{QStringLiteral("-e"), QStringLiteral("ÜNDER"), sPeople}).out,
              sPeople + QStringLiteral("\tJóhn Ünderwood\tPeople\tName\n"));
    EXPECT_EQ(find(tsv + QStringList{QStringLiteral("-c"), QStringLiteral("-e"),
                                     QStringLiteral("ünder"), sPeople})
                  .status,
              1);

    // Several terms: one row per matching term, in term order, duplicates kept.
    const QString termFile = sDir->filePath(QStringLiteral("terms.txt"));
    QFile f(termFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // CRLF line endings must be stripped, or "john" would be searched with a trailing carriage
    // return. With terms JOHN, john and wood in that order, "Jóhn Ünderwood" matches only wood (ó
    // is not o), while "JOHN" matches both JOHN and john, so it is printed twice.
    f.write("john\r\n\r\n   \r\nwood\r\n");
    f.close();
    const Result r = find(tsv + QStringList{QStringLiteral("-e"), QStringLiteral("JOHN"),
                                            QStringLiteral("-f"), termFile, sPeople});
    EXPECT_EQ(r.out, sPeople + QStringLiteral("\tJóhn Ünderwood\tPeople\tName\n") + sPeople +
                         QStringLiteral("\tJOHN\tPeople\tName\n") + sPeople +
                         QStringLiteral("\tJOHN\tPeople\tName\n"));

    // A UTF-8 list (as written on Linux) finds its accented terms.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("\xc3\xbcnder\n\xe6\x9d\xb1\xe4\xba\xac\n");
    f.close();
    EXPECT_EQ(find(tsv + QStringList{QStringLiteral("-f"), termFile, sPeople}).out,
              sPeople + QStringLiteral("\tJóhn Ünderwood\tPeople\tName\n"));
}

// Paths read from "-" are not merged: the same file listed twice is searched twice. JSON lines
// carry keys field, file, table and text in that order, and the default text format is "path:
// table.field: text".
TEST_F(FindTest, FormatsAndPathsFromStandardInput)
{
    const QByteArray paths = (sPeople + QLatin1Char('\n') + sPeople + QLatin1Char('\n')).toUtf8();
    const Result json =
        find({QStringLiteral("--format"), QStringLiteral("jsonl"), QStringLiteral("-e"),
              QStringLiteral("JOHN"), QStringLiteral("-c"), QStringLiteral("-")},
             paths);
    EXPECT_EQ(json.status, 0);
    const QString line = QStringLiteral("{\"field\":\"Name\",\"file\":\"") + sPeople +
                         QStringLiteral("\",\"table\":\"People\",\"text\":\"JOHN\"}\n");
    EXPECT_EQ(json.out, line + line);

    const Result text = find({QStringLiteral("-e"), QStringLiteral("wood"), sPeople});
    EXPECT_EQ(text.out, sPeople + QStringLiteral(": People.Name: Jóhn Ünderwood\n"));
}

// "logged" is only in the system table MSysCustomLog. The default scope reads regular tables,
// finds nothing and fails on the broken one, so it returns 2. --system reads system tables alone,
// so stderr stays empty, and --all reads both.
TEST_F(FindTest, ScopesAndJobs)
{
    const QStringList base{QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("-e"),
                           QStringLiteral("logged"), sOrders};
    EXPECT_EQ(find(base).status, 2) << "regular tables only: no hit, one broken table";
    const Result system = find(base + QStringList{QStringLiteral("--system")});
    EXPECT_EQ(system.out, sOrders + QStringLiteral("\torder logged\tMSysCustomLog\tEntry\n"));
    EXPECT_TRUE(system.err.isEmpty()) << system.err.toStdString();

    const Result all = find(base + QStringList{QStringLiteral("--all")});
    EXPECT_TRUE(all.out.contains(QStringLiteral("MSysCustomLog")));

    QStringList many{QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("-e"),
                     QStringLiteral("o")};
    // Twelve files searched with one job and with four must give identical output and errors, so
    // the order does not depend on the number of jobs.
    for (int i = 0; i < 6; ++i)
        many << sOrders << sPeople;
    const Result one = find(many + QStringList{QStringLiteral("-j"), QStringLiteral("1")});
    const Result four = find(many + QStringList{QStringLiteral("-j"), QStringLiteral("4")});
    EXPECT_FALSE(one.out.isEmpty());
    EXPECT_EQ(one.out, four.out);
    EXPECT_EQ(one.err, four.err);
}

// Messages match the window's wording, prefixed with "quarrow-find: ", and go to stderr with
// status 2. An empty folder, empty standard input, or input naming that empty folder all count as
// no files.
TEST_F(FindTest, BlankTermsAndNoFiles)
{
    struct Case
    {
        QStringList arguments;
        QByteArray input;
        int status;
        const char *message; // on stderr, or nullptr for none
    };
    const QString empty = sDir->filePath(QStringLiteral("empty"));
    const Case cases[] = {
        {{QStringLiteral("-e"), QStringLiteral("   "), sPeople},
         {},
         2,
         "You forgot to input search text"},
        {{QStringLiteral("-e"), QString(), sPeople}, {}, 2, "You forgot to input search text"},
        // Tabs are not blank in the window's sense: searched as the term they are.
        {{QStringLiteral("-e"), QStringLiteral("\t"), sHostile}, {}, 0, nullptr},
        {{QStringLiteral("-e"), QStringLiteral(" \t "), sPeople}, {}, 1, nullptr},
        {{QStringLiteral("-e"), QStringLiteral("x"), empty}, {}, 2, "No files added."},
        {{QStringLiteral("-e"), QStringLiteral("x"), QStringLiteral("-")},
         {},
         2,
         "No files added."},
        {{QStringLiteral("-e"), QStringLiteral("x"), QStringLiteral("-")},
         (empty + QLatin1Char('\n')).toUtf8(),
         2,
         "No files added."},
    };
    for (const Case &c : cases) {
        const Result r = find(c.arguments, c.input);
        const std::string what = c.arguments.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(r.status, c.status) << what;
        if (c.message)
            EXPECT_EQ(r.err, QStringLiteral("quarrow-find: ") + QString::fromUtf8(c.message) +
                                 QLatin1Char('\n'))
                << what;
        else
            EXPECT_TRUE(r.err.isEmpty()) << what << r.err.toStdString();
    }
}

// The folder walk visits -dash.mdb, the renamed file, then the newline name, each printed through
// displayPath.
TEST_F(FindTest, NamesThatAreNotUtf8ReachTheirFiles)
{
    const QString odd = sDir->filePath(QStringLiteral("odd"));
    const QString dash = odd + QStringLiteral("/-dash.mdb");
    const QString cafe = shown(sCafe);
    const QString newline = shown(sNewline).replace(QLatin1Char('\n'), QStringLiteral("\\x0A"));
    const QString hit = QStringLiteral(": People.Name: JOHN\n");

    // A folder walk, in name order.
    const Result walk =
        find({QStringLiteral("-c"), QStringLiteral("-e"), QStringLiteral("JOHN"), odd});
    EXPECT_EQ(walk.status, 0) << walk.err.toStdString();
    EXPECT_EQ(walk.out, dash + hit + cafe + hit + newline + hit);

    // The name's bytes as an argument and as a line of standard input.
    QProcess shell;
    // The shell builds the name's bytes with printf and passes them directly as an argument, so
    // they never go through Qt's text conversion before reaching the program.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral(
                     "exec \"$0\" --format tsv -e JOHN -c \"$(printf '%s/caf\\351.mdb' \"$1\")\""),
                 QStringLiteral(QUARROW_FIND), odd});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_EQ(shell.readAllStandardOutput(),
              (cafe + QStringLiteral("\tJOHN\tPeople\tName\n")).toUtf8());

    // The same raw bytes on a line of standard input must reach the same file.
    const Result input = find(
        {QStringLiteral("-c"), QStringLiteral("-e"), QStringLiteral("JOHN"), QStringLiteral("-")},
        toNativePath(sCafe) + '\n');
    EXPECT_EQ(input.out, cafe + hit);

    // A name that starts with a dash, after "--"; a name with a newline.
    const Result dashed = find({QStringLiteral("-c"), QStringLiteral("-e"), QStringLiteral("JOHN"),
                                QStringLiteral("--"), QStringLiteral("-dash.mdb"), sNewline},
                               {}, odd);
    EXPECT_EQ(dashed.out, QStringLiteral("-dash.mdb") + hit + newline + hit);
}

TEST_F(FindTest, TextFromAFileNeverDrivesTheTerminal)
{
    const Result text = find({QStringLiteral("-e"), QStringLiteral("john"), sHostile});
    EXPECT_EQ(text.status, 0);
    const QByteArray out = text.out.toUtf8();
    for (const char *raw : {"\x1b", "\x07", "\x7f", "\xc2\x9b"})
        EXPECT_FALSE(out.contains(raw)) << out.toStdString();
    EXPECT_EQ(text.out,
              sHostile + QStringLiteral(": T\\x1B[2J\\x07.F\\u009B: "
                                        "\\x1B]0;pwned\\x07 john \\x1B[2J\\u009B2J\\x7F\n"));

    // Failures quote names from the command line and from the file.
    const QString gone = sDir->filePath(QStringLiteral("gone\x1b]0;x\x07\x9b.mdb"));
    // A missing file whose name carries the same kind of bytes is quoted the same way in its
    // failure line.
    const Result failed = find({QStringLiteral("-e"), QStringLiteral("john"), gone});
    EXPECT_EQ(failed.status, 2);
    const QByteArray err = failed.err.toUtf8();
    for (const char *raw : {"\x1b", "\x07", "\xc2\x9b"})
        EXPECT_FALSE(err.contains(raw)) << err.toStdString();
    EXPECT_TRUE(failed.err.contains(QStringLiteral("gone\\x1B]0;x\\x07\\u009B.mdb")))
        << err.toStdString();
    // An unknown option holding an escape character is still a usage error (2), and the option is
    // not echoed raw.
    const Result usage = find({QStringLiteral("--\x1b[2J"), sHostile});
    EXPECT_EQ(usage.status, 2);
    EXPECT_FALSE(usage.err.contains(QLatin1Char('\x1b'))) << usage.err.toStdString();
}

TEST_F(FindTest, PatternsAndWholeWords)
{
    TableDesign codes{QStringLiteral("Codes"), {column(QStringLiteral("Code"), ColumnType::Text)}};
    codes.rows = {{QStringLiteral("call 555-1234 today")},
                  {QStringLiteral("abc")},
                  {QStringLiteral("a.c")},
                  {QStringLiteral("order_id 42")},
                  {QStringLiteral("solid id 7")},
                  {QStringLiteral("ΣΟΦΊΑ σοφ")}};
    const QString path = test::writeFixture(*sDir, QStringLiteral("codes.accdb"),
                                            oneTable(AccessFormat::Ace12, codes));
    // Returns only the text field (second TSV column) of each hit, and expects no errors.
    auto hits = [&](const QStringList &arguments) {
        const Result r = find(QStringList{QStringLiteral("--format"), QStringLiteral("tsv")} +
                              arguments + QStringList{path});
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        QStringList texts;
        for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            texts.append(line.section(QLatin1Char('\t'), 1, 1));
        return texts;
    };
    const QString e = QStringLiteral("-e"), E = QStringLiteral("-E"), w = QStringLiteral("-w");
    const QStringList phoneAndDot{QStringLiteral("call 555-1234 today"), QStringLiteral("a.c")};
    // -e stays literal and -E a pattern, whichever comes first.
    EXPECT_EQ(hits({E, QStringLiteral("\\d{3}-\\d{4}"), e, QStringLiteral("a.c")}), phoneAndDot);
    EXPECT_EQ(
        hits({e, QStringLiteral("a.c"), QStringLiteral("--regex"), QStringLiteral("\\d{3}-")}),
        phoneAndDot);
    EXPECT_EQ(hits({E, QStringLiteral("^A.C$")}),
              (QStringList{QStringLiteral("abc"), QStringLiteral("a.c")}));
    EXPECT_TRUE(hits({QStringLiteral("-c"), E, QStringLiteral("^A.C$")}).isEmpty());
    // Whole words, for literal terms (each occurrence checked) and patterns.
    EXPECT_EQ(hits({w, e, QStringLiteral("id")}), QStringList{QStringLiteral("solid id 7")});
    EXPECT_EQ(hits({w, e, QStringLiteral("σοφ")}), QStringList{QStringLiteral("ΣΟΦΊΑ σοφ")});
    // A single \d held to whole words fails in 555-1234 and 42, because every digit there is next
    // to another one, and matches only the lone 7.
    EXPECT_EQ(hits({QStringLiteral("--word"), E, QStringLiteral("\\d")}),
              QStringList{QStringLiteral("solid id 7")});

    // On a terminal the highlight covers the match itself.
    const Result phone = findOnTerminal({E, QStringLiteral("\\d{3}-\\d+"), path});
    EXPECT_EQ(phone.status, 0);
    EXPECT_EQ(phone.out,
              path + QStringLiteral(": Codes.Code: call \x1b[1;31m555-1234\x1b[0m today\n"));
    const Result word = findOnTerminal({w, e, QStringLiteral("ID"), path});
    EXPECT_EQ(word.out, path + QStringLiteral(": Codes.Code: solid \x1b[1;31mid\x1b[0m 7\n"));
}

// A bad pattern ends the run with 2 and empty output before any file is opened. Error positions
// count characters of the pattern: "(?x)a # note" is 12 long, so the -w error points at its end.
TEST_F(FindTest, ABadPatternStopsTheRunBeforeAnyFileIsRead)
{
    // The file does not exist: reading it would add a failure of its own.
    const QString missing = sDir->filePath(QStringLiteral("missing.mdb"));
    const Result r = find({QStringLiteral("-e"), QStringLiteral("ok"), QStringLiteral("-E"),
                           QStringLiteral("a(b"), missing});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(
        r.err,
        QStringLiteral(
            "quarrow-find: bad pattern \"a(b\": missing closing parenthesis at position 3\n"));
    // The pattern is quoted as visible text: it cannot drive the terminal.
    const Result hostile = find({QStringLiteral("-E"), QStringLiteral("\x1b]0;x\x07[("), missing});
    EXPECT_EQ(hostile.status, 2);
    EXPECT_EQ(hostile.err, QStringLiteral("quarrow-find: bad pattern \"\\x1B]0;x\\x07[(\": missing "
                                          "terminating ] for character class at position 8\n"));
    // A pattern holding "%1" is quoted exactly as given.
    EXPECT_EQ(
        find({QStringLiteral("-E"), QStringLiteral("%1("), missing}).err,
        QStringLiteral(
            "quarrow-find: bad pattern \"%1(\": missing closing parenthesis at position 3\n"));
    EXPECT_EQ(
        find({QStringLiteral("-w"), QStringLiteral("-E"), QStringLiteral("(?x)a # note"), missing})
            .err,
        QStringLiteral("quarrow-find: bad pattern \"(?x)a # note\": cannot be held to whole "
                       "words (-w) at position 12\n"));
}

// The linked table's Windows path is not valid here, so with --queries the back-end beside the
// front-end is read. The hit names the query "All Orders" as its table.
TEST_F(FindTest, QueriesOfAFrontEndReadItsBackEnd)
{
    // The front-end links "Orders" to the back-end beside it by a Windows path.
    TableDesign orders{QStringLiteral("tblOrders"), {column(QStringLiteral("ShipCity"), ColumnType::Text)}};
    orders.rows = {{QStringLiteral("Zanzibar")}};
    QDir(sDir->path()).mkpath(QStringLiteral("split"));
    test::writeFixture(*sDir, QStringLiteral("split/Split_be.accdb"), oneTable(AccessFormat::Ace12, orders));
    DatabaseDesign front;
    front.format = AccessFormat::Ace12;
    front.linkedTables = {{QStringLiteral("Orders"), QStringLiteral("tblOrders"), QStringLiteral("C:\\Apps\\Split_be.accdb"),
                           QStringLiteral(";DATABASE=C:\\Apps\\Split_be.accdb")}};
    QueryDesign all;
    all.name = QStringLiteral("All Orders");
    all.tables = {{QStringLiteral("Orders"), {}, {}}};
    all.selectAll = true;
    front.queries = {all};
    const QString path = test::writeFixture(*sDir, QStringLiteral("split/Split.accdb"), front);

    const QStringList search{QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("-e"),
                             QStringLiteral("zanzibar"), path};
    const Result queries = find(QStringList{QStringLiteral("--queries")} + search);
    EXPECT_EQ(queries.status, 0) << queries.err.toStdString();
    EXPECT_EQ(queries.out, path + QStringLiteral("\tZanzibar\tAll Orders\tShipCity\n"));
    // The table scope reads the front-end's own tables only.
    EXPECT_EQ(find(search).status, 1);
}

// Without --code-page the page named in the header is used, so "Ёж" matches as with an explicit
// 1251. Reading with 1252 changes the text, so only the other term matches. 0 and a non-numeric
// page are usage errors.
TEST_F(FindTest, CodePageOfAccess97Files)
{
    // Text stored in code page 1251, which the header names.
    TableDesign table{QStringLiteral("T"), {column(QStringLiteral("A"), ColumnType::Text)}};
    table.rows = {{QString::fromUtf8("Ёж")}};
    DatabaseDesign design = oneTable(AccessFormat::Jet3, table);
    design.codePage = 1251;
    const QString path = test::writeFixture(*sDir, QStringLiteral("97.mdb"), design);
    struct Case
    {
        QStringList options;
        const char *term;
        int status;
    };
    const Case cases[] = {
        {{}, "Ёж", 0},
        {{QStringLiteral("--code-page"), QStringLiteral("1251")}, "Ёж", 0},
        // The same bytes read as Windows-1252: A8 E6.
        {{QStringLiteral("--code-page"), QStringLiteral("1252")}, "Ёж", 1},
        {{QStringLiteral("--code-page"), QStringLiteral("1252")}, "¨æ", 0},
        {{QStringLiteral("--code-page"), QStringLiteral("0")}, "Ёж", 2},
        {{QStringLiteral("--code-page"), QStringLiteral("cyrillic")}, "Ёж", 2},
    };
    for (const Case &c : cases) {
        const Result r = find(c.options + QStringList{QStringLiteral("-c"), QStringLiteral("-e"),
                                                      QString::fromUtf8(c.term), path});
        EXPECT_EQ(r.status, c.status)
            << c.options.join(QLatin1Char(' ')).toStdString() << c.term << r.err.toStdString();
    }
}

} // namespace
} // namespace quarrow
