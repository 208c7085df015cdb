/*
 * Exercises the window's list of search term sets through its plus, minus, clear and load buttons,
 * checking the entries, the combo box selection and the FindSets setting. Each test builds a Form1
 * over temporary settings and RecordingPrompts, whose queued answers and file lists stand for the
 * input box and open dialog. restart() destroys the window and reopens the settings before loading
 * again, which shows how the stored text splits back into entries. Each stored entry is prefixed
 * by '::' without escaping, so entries that hold '::' come back split.
 */
#include "failure.h"
#include "form1.h"
#include "printers.h"
#include "recordingprompts.h"
#include "settingsstore.h"
#include "tempsettings.h"
#include "termsets.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

// The term list as the window holds it, across restarts over one settings file.
class TermSetsTest : public ::testing::Test
{
protected:
    test::TempSettings settings;
    test::RecordingPrompts prompts;
    QTemporaryDir programFolder;
    QTemporaryDir files;
    // Held by pointer so restart() can destroy the window before the settings are reopened.
    std::unique_ptr<Form1> form;

    void SetUp() override { start(); }

    void start()
    {
        form = std::make_unique<Form1>(
            Form1Environment{&settings.store(), &prompts, programFolder.path(), {}});
        form->Form_Load();
        // Messages from loading are cleared so each test counts only its own prompts.
        prompts.shown.clear();
    }
    void restart()
    {
        // The window goes first, then the settings file is reopened, so the next window reads what
        // the previous one stored.
        form.reset();
        settings.reopen();
        start();
    }
    QComboBox *combo() { return form->findChild<QComboBox *>(QStringLiteral("Combo1")); }
    QStringList entries() { return form->termSets()->terms(); }
    void click(const char *button)
    {
        form->findChild<QPushButton *>(QString::fromLatin1(button))->click();
    }
    // Queues the input box's answer, then presses plus. An empty QString acts as Cancel.
    void add(const QString &answer)
    {
        prompts.inputs.push_back(answer);
        click("PushButton12");
    }
    QString stored()
    {
        // The marker is returned when FindSets was never written, telling an absent key apart from
        // a stored empty text.
        return settings.store().GetSetting(QStringLiteral("FindSets"), QStringLiteral("<unset>"));
    }
    void store(const QString &value)
    {
        settings.store().SaveSetting(QStringLiteral("FindSets"), value);
    }
    QString file(const char *name, const QByteArray &bytes)
    {
        const QString path = files.filePath(QString::fromLatin1(name));
        QFile f(path);
        // EXPECT is used rather than ASSERT because fatal gtest assertions only compile in
        // functions returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(TermSetsTest, PlusAppendsTheAnswerAndStoresTheList)
{
    add(QString()); // Cancel on an empty list
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(stored(), QStringLiteral("<unset>"));
    // Cancel leaves the list and setting untouched, though the input box was shown with its
    // preset.
    ASSERT_EQ(prompts.presets.size(), 1u);
    EXPECT_EQ(prompts.presets[0], QStringLiteral("search for this"));
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Enter set:"));
    EXPECT_EQ(prompts.shown[0].title, form->applicationTitleText());

    click("PushButton12"); // the preset accepted
    // Blank and duplicate answers are both kept as entries.
    add(QStringLiteral("  "));
    add(QStringLiteral("search for this"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("search for this"), QStringLiteral("  "),
                                      QStringLiteral("search for this")}));
    EXPECT_EQ(stored(), QStringLiteral("::search for this::  ::search for this"));
    // Adding never selects an entry in the combo box.
    EXPECT_EQ(combo()->currentIndex(), -1);

    // A different stored value shows that the Cancel below rewrites the setting.
    store(QStringLiteral("stale"));
    add(QString()); // Cancel with entries: the same list is stored again
    EXPECT_EQ(stored(), QStringLiteral("::search for this::  ::search for this"));

    restart();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("search for this"), QStringLiteral("  "),
                                      QStringLiteral("search for this")}));
    EXPECT_EQ(combo()->currentIndex(), -1);
}

TEST_F(TermSetsTest, EntriesHoldingColonsComeBackSplitAfterARestart)
{
    add(QStringLiteral("a::b"));
    add(QStringLiteral("a:"));
    add(QStringLiteral("b"));
    EXPECT_EQ(entries().size(), 3);
    // Joined as '::a::b', '::a:' and '::b', the text cannot mark where the first entry ends.
    EXPECT_EQ(stored(), QStringLiteral("::a::b::a:::b"));
    restart();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                      QStringLiteral("a"), QStringLiteral(":b")}));
}

TEST_F(TermSetsTest, MinusRemovesTheSelectedEntryAndAlwaysStores)
{
    add(QStringLiteral("one"));
    add(QStringLiteral("two"));
    add(QStringLiteral("three"));

    // Overwritten so the next click shows the list is stored even when nothing is removed.
    store(QStringLiteral("stale"));
    click("PushButton14"); // nothing selected
    EXPECT_EQ(entries().size(), 3);
    EXPECT_EQ(stored(), QStringLiteral("::one::two::three"));

    combo()->setCurrentIndex(1);
    click("PushButton14");
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
    // Removing an entry clears the selection.
    EXPECT_EQ(combo()->currentIndex(), -1);
    EXPECT_EQ(stored(), QStringLiteral("::one::three"));

    combo()->setCurrentIndex(0);
    click("PushButton14");
    combo()->setCurrentIndex(0);
    click("PushButton14");
    EXPECT_TRUE(entries().isEmpty());
    // An empty list is stored as empty text, not left unset.
    EXPECT_EQ(stored(), QString());
    restart();
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(TermSetsTest, ClrEmptiesTheListAndStoresTheEmptyText)
{
    click("PushButton15"); // on an empty list it still writes
    EXPECT_EQ(stored(), QString());
    add(QStringLiteral("x"));
    add(QStringLiteral("y"));
    click("PushButton15");
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(stored(), QString());
    EXPECT_TRUE(prompts.reports.empty());
    restart();
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(TermSetsTest, LoadAppendsTheNonBlankLinesOfEveryChosenFileInOrder)
{
    add(QStringLiteral("first"));
    // Blank and whitespace-only lines are skipped, CRLF endings are removed, and the surrounding
    // spaces of kept lines stay.
    const QString c = file("c.txt", "alpha\r\n\r\n   \r\n beta \r\n");
    const QString a = file("a.txt", "gamma\ndelta::epsilon\n");
    const QString empty = file("e.txt", "");
    // Files load in the order the dialog lists them. A file listed twice loads twice, and an empty
    // file adds nothing.
    prompts.files.push_back({c, a, empty, c});
    click("PushButton17");
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("first"), QStringLiteral("alpha"),
                                      QStringLiteral(" beta "), QStringLiteral("gamma"),
                                      QStringLiteral("delta::epsilon"), QStringLiteral("alpha"),
                                      QStringLiteral(" beta ")}));
    EXPECT_EQ(stored(),
              QStringLiteral("::first::alpha:: beta ::gamma::delta::epsilon::alpha:: beta "));
    // Loading shows no message of its own when every file reads.
    ASSERT_EQ(prompts.shown.size(), 2u); // the input box and the dialog, nothing else
    EXPECT_EQ(prompts.shown[1].kind, test::RecordingPrompts::Shown::OpenDialog);
    EXPECT_EQ(form->pointerShape(), Form1::PointerShape::Default);

    restart(); // the unescaped "::" splits the loaded line
    EXPECT_EQ(entries().mid(3, 3), (QStringList{QStringLiteral("gamma"), QStringLiteral("delta"),
                                                QStringLiteral("epsilon")}));
}

TEST_F(TermSetsTest, MissingAndUnreadableFilesAreToldAndTheRestStillLoads)
{
    const QString missing = files.filePath(QStringLiteral("missing.txt"));
    const QString good = file("good.txt", "term\n");
    // A folder with a .txt name exists but cannot be read as a file. It therefore goes to the
    // error report rather than the not-found message.
    QDir(files.path()).mkdir(QStringLiteral("folder.txt"));
    const QString unreadable = files.filePath(QStringLiteral("folder.txt"));
    prompts.files.push_back({missing, unreadable, good});
    click("PushButton17");

    // The good file still loads after both failures.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("term")});
    EXPECT_EQ(stored(), QStringLiteral("::term"));
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[1].kind, test::RecordingPrompts::Shown::Message);
    EXPECT_EQ(prompts.shown[1].text, QStringLiteral("File not found"));
    EXPECT_EQ(prompts.shown[1].title, form->applicationTitleText());
    ASSERT_EQ(prompts.reports.size(), 1u);
    EXPECT_EQ(prompts.reports[0].location,
              QStringLiteral("in Tessaly2021/08/31.Form1.PushButton17_Click "));
    EXPECT_TRUE(prompts.reports[0].description.contains(unreadable));
    EXPECT_EQ(form->pointerShape(), Form1::PointerShape::Default);

    // One chosen file is used as the dialog gave it.
    prompts.files.push_back({missing});
    click("PushButton17");
    EXPECT_EQ(prompts.shown.back().text, QStringLiteral("File not found"));
}

TEST_F(TermSetsTest, CancelOrOnlyBlankLinesStoreNothingNew)
{
    click("PushButton17"); // Cancel
    EXPECT_EQ(stored(), QStringLiteral("<unset>"));

    // A file with only blank lines adds nothing, so the setting stays unwritten.
    prompts.files.push_back({file("blank.txt", "  \r\n\r\n")});
    click("PushButton17");
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(stored(), QStringLiteral("<unset>"));

    add(QStringLiteral("kept"));
    // The load below adds nothing, yet with entries present it stores the list again, replacing
    // this value.
    store(QStringLiteral("stale"));
    prompts.files.push_back({file("blank2.txt", " ")});
    click("PushButton17");
    EXPECT_EQ(stored(), QStringLiteral("::kept"));
}

} // namespace
} // namespace quarrow
