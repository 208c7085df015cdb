// Protected databases on the command line: quarrow-find and quarrow-dump
// with --password-file and --ask-password, and no password in anything a
// run writes.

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

// Runs a program with standard input from `input`, without a terminal.
Result runProgram(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, arguments);
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

DatabaseDesign lockedDatabase(const QString &password, const QString &value)
{
    DatabaseDesign design;
    design.format = AccessFormat::Jet4;
    TableDesign table;
    table.name = QStringLiteral("Vault");
    table.columns = {{QStringLiteral("Value"), ColumnType::Text}};
    table.rows = {{value}};
    design.tables = {table};
    design.password = password;
    return design;
}

class PasswordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        locked = test::writeFixture(dir, QStringLiteral("locked.mdb"),
                                    lockedDatabase(QStringLiteral("Secret1"), QStringLiteral("john's key")));
        other = test::writeFixture(dir, QStringLiteral("other.mdb"),
                                   lockedDatabase(QStringLiteral("Other2"), QStringLiteral("john's other key")));
        passwordFile = dir.filePath(QStringLiteral("passwords.txt"));
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("wrong\r\n\nSecret1\n");
    }

    // No password, given or typed, may show in anything a run writes.
    static void expectNoPassword(const Result &r, const char *what)
    {
        for (const QByteArray &stream : {r.out, r.err}) {
            for (const char *secret : {"Secret1", "Other2", "wrong"})
                EXPECT_FALSE(stream.contains(secret)) << what << ": " << secret << " in " << stream.constData();
        }
    }

    QTemporaryDir dir;
    QString locked, other, passwordFile;
};

TEST_F(PasswordsTest, FindOpensProtectedFilesWithThePasswordsOfAFile)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        QByteArray input;
        int status;
        bool lockedHit;
        const char *lockedMessage; // on stderr about locked.mdb; "" for none
    };
    const QString term = QStringLiteral("-e");
    const std::vector<Case> cases = {
        {"no password option", {term, QStringLiteral("john"), locked, other}, {}, 2, false, "is protected by a database password"},
        {"a file", {QStringLiteral("--password-file"), passwordFile, term, QStringLiteral("john"), locked, other}, {}, 2, true, ""},
        {"a pipe", {QStringLiteral("--password-file"), QStringLiteral("/dev/stdin"), term, QStringLiteral("john"), locked, other}, "Secret1\n", 2, true, ""},
        {"jsonl", {QStringLiteral("--format"), QStringLiteral("jsonl"), QStringLiteral("--password-file"), passwordFile, term, QStringLiteral("john"), locked, other}, {}, 2, true, ""},
        {"tsv, several files", {QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("--password-file"), passwordFile, QStringLiteral("--password-file"), QStringLiteral("/dev/stdin"), term, QStringLiteral("john"), locked, other}, "Other2\n", 0, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runProgram(QStringLiteral(QUARROW_FIND), c.arguments, c.input);
        EXPECT_EQ(r.status, c.status) << r.err.constData();
        EXPECT_EQ(r.out.contains("john's key"), c.lockedHit) << r.out.constData();
        if (*c.lockedMessage) {
            EXPECT_TRUE(r.err.contains(c.lockedMessage)) << r.err.constData();
            EXPECT_TRUE(r.err.contains(locked.toUtf8())) << r.err.constData();
        }
        if (c.status == 2 && c.lockedHit) {
            // Given passwords that other.mdb does not take: its message says so.
            EXPECT_TRUE(r.err.contains(other.toUtf8() + "\" did not accept")) << r.err.constData();
        }
        expectNoPassword(r, c.name);
    }
}

TEST_F(PasswordsTest, BadPasswordOptionsAreUsageErrors)
{
    const Result missing = runProgram(QStringLiteral(QUARROW_FIND),
                                      {QStringLiteral("--password-file"), dir.filePath(QStringLiteral("none.txt")),
                                       QStringLiteral("-e"), QStringLiteral("john"), locked});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains("none.txt")) << missing.err.constData();
    EXPECT_TRUE(missing.out.isEmpty());

    // A process without a terminal cannot be asked (setsid leaves none).
    const QString setsid = QStandardPaths::findExecutable(QStringLiteral("setsid"));
    if (setsid.isEmpty())
        GTEST_SKIP() << "no setsid";
    for (const QString &program : {QStringLiteral(QUARROW_FIND), QStringLiteral(QUARROW_DUMP)}) {
        QStringList arguments{QStringLiteral("-w"), program, QStringLiteral("--ask-password")};
        if (program == QStringLiteral(QUARROW_FIND))
            arguments << QStringLiteral("-e") << QStringLiteral("john");
        arguments << locked;
        const Result r = runProgram(setsid, arguments);
        EXPECT_EQ(r.status, 2) << program.toStdString();
        EXPECT_TRUE(r.err.contains("needs a terminal")) << r.err.constData();
    }
}

// --ask-password on a real terminal: script(1) runs the program on a pseudo
// terminal whose input is ours. The typed password must not be echoed.
TEST_F(PasswordsTest, AskPasswordAsksOnceOnTheTerminalWithoutEcho)
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1)";
    struct Case
    {
        QString program;
        QStringList arguments;
        const char *found;
    };
    const std::vector<Case> cases = {
        {QStringLiteral(QUARROW_FIND), {QStringLiteral("--ask-password"), QStringLiteral("-e"), QStringLiteral("john"), locked, other}, "'s key"},
        {QStringLiteral(QUARROW_DUMP), {QStringLiteral("--ask-password"), locked}, "'s key"},
    };
    for (const Case &c : cases) {
        QString command = QStringLiteral("'%1'").arg(c.program);
        for (const QString &a : c.arguments)
            command += QStringLiteral(" '%1'").arg(a);
        // The answer arrives after the prompt: script passes input on as it comes.
        const Result r = runProgram(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), QStringLiteral("(sleep 1; printf 'Secret1\\n'; sleep 2) | '%1' -qefc \"$0\" /dev/null").arg(script), command});
        const QByteArray all = r.out + r.err;
        EXPECT_TRUE(all.contains("Password for \"" + locked.toUtf8() + "\": ")) << all.constData();
        EXPECT_EQ(all.count("Password for"), 1) << all.constData();
        EXPECT_TRUE(all.contains(c.found)) << all.constData();
        expectNoPassword(r, "terminal");
    }
}

TEST_F(PasswordsTest, DumpOpensAProtectedFileWithAPasswordFile)
{
    const Result opened = runProgram(QStringLiteral(QUARROW_DUMP), {QStringLiteral("--password-file"), passwordFile, locked});
    EXPECT_EQ(opened.status, 0) << opened.err.constData();
    EXPECT_TRUE(opened.out.contains("john's key")) << opened.out.constData();
    expectNoPassword(opened, "dump");

    const Result refused = runProgram(QStringLiteral(QUARROW_DUMP), {QStringLiteral("--password-file"), passwordFile, other});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains("not accept")) << refused.err.constData();
    EXPECT_TRUE(refused.out.isEmpty());
    expectNoPassword(refused, "dump refused");
}

} // namespace
} // namespace quarrow
