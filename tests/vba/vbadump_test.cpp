// quarrow-dump --vba: one JSON line per module with its kind and the lines
// the editor shows, then one per form with its module or null.

#include "accesswriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

TEST(VbaDump, PrintsModulesThenForms)
{
    DatabaseDesign design;
    design.format = AccessFormat::Ace12;
    // The non-ASCII module name checks that names reach the JSON intact. The "\n"-separated source
    // comes back as one array entry per line, with the blank line as an empty string.
    design.modules = {{ModuleDesign::Kind::Standard, QStringLiteral("modÜtil"),
                       QStringLiteral("Option Explicit\n\nSub A()\nEnd Sub")}};
    // Main has code, so it gets a document module named "Form_Main". Blank has none
    // (std::nullopt), so it gets no module line and a null "module" in its form line.
    design.documents = {
        {DocumentDesign::Kind::Form, QStringLiteral("Main"), QStringLiteral("' main form")},
        {DocumentDesign::Kind::Form, QStringLiteral("Blank"), std::nullopt}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dump.accdb"));
    ASSERT_TRUE(writeDatabase(design, path).ok());

    QProcess process;
    process.start(QStringLiteral(QUARROW_DUMP_PATH), {QStringLiteral("--vba"), path});
    // The wait is asserted so that nothing is read from a process that has not finished within 30
    // s.
    ASSERT_TRUE(process.waitForFinished(30000));
    // On failure, the tool's stderr is printed beside the exit code.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // trimmed() drops the final newline, so split() gives one entry per JSON line and no empty
    // last entry.
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    std::vector<QJsonObject> objects;
    for (const QByteArray &line : lines)
        objects.push_back(QJsonDocument::fromJson(line).object());
    // The output holds two module lines (modÜtil, Form_Main), then two form lines. Forms come by
    // name, so Blank precedes Main even though it was designed second.
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0].value(QStringLiteral("module")).toString(), QStringLiteral("modÜtil"));
    EXPECT_EQ(objects[0].value(QStringLiteral("kind")).toString(), QStringLiteral("standard"));
    EXPECT_EQ(objects[0].value(QStringLiteral("lines")).toArray(),
              QJsonArray({QStringLiteral("Option Explicit"), QString(), QStringLiteral("Sub A()"),
                          QStringLiteral("End Sub")}));
    EXPECT_EQ(objects[1].value(QStringLiteral("module")).toString(), QStringLiteral("Form_Main"));
    EXPECT_EQ(objects[1].value(QStringLiteral("kind")).toString(), QStringLiteral("document"));
    EXPECT_EQ(objects[2].value(QStringLiteral("form")).toString(), QStringLiteral("Blank"));
    EXPECT_TRUE(objects[2].value(QStringLiteral("module")).isNull());
    EXPECT_EQ(objects[3].value(QStringLiteral("form")).toString(), QStringLiteral("Main"));
    EXPECT_EQ(objects[3].value(QStringLiteral("module")).toString(), QStringLiteral("Form_Main"));
}

} // namespace
} // namespace quarrow::test
