/*
 * Checks Form1's start-up and option controls end to end. The tests cover defaults on a first run,
 * restoring values from the settings store, how each control writes its value back, how values
 * that do not convert are reported, the help messages, the exact layout, a results list of a
 * million rows, and the mouse pointer shapes. Each test builds a Form1 over temporary settings, a
 * RecordingPrompts and a temporary program folder, then reads widgets by object name and settings
 * by key. A failing restore step is reported with its step number, and start-up goes on.
 * PointerTest adds hovering and places cursor and skin files in the program folder before load.
 */
#include "failure.h"
#include "filelistmodel.h"
#include "form1.h"
#include "optionsettings.h"
#include "productconfig.h"
#include "recordingprompts.h"
#include "resultsmodel.h"
#include "samplefiles.h"
#include "settingsstore.h"
#include "tempsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>

namespace quarrow {
namespace {

// Settings live in a temporary store, so each test starts from empty settings unless it saves
// values first.
class Form1Test : public ::testing::Test
{
protected:
    test::TempSettings settings;
    test::RecordingPrompts prompts;
    QTemporaryDir programFolder;
    std::unique_ptr<Form1> form;

    void save(const char *name, const QString &value)
    {
        settings.store().SaveSetting(QString::fromLatin1(name), value);
    }
    // <missing> is the default, so an absent key can be told apart from an empty stored value.
    QString stored(const char *name)
    {
        return settings.store().GetSetting(QString::fromLatin1(name), QStringLiteral("<missing>"));
    }
    // Creates a fresh Form1 on each call, replacing any earlier one, and returns Form_Load's
    // result. The probe is moved into the environment.
    bool load(ProviderProbe probe = {})
    {
        form = std::make_unique<Form1>(
            Form1Environment{&settings.store(), &prompts, programFolder.path(), std::move(probe)});
        return form->Form_Load();
    }
    template <typename T> T *control(const char *name)
    {
        T *c = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    bool checked(const char *option) { return control<QRadioButton>(option)->isChecked(); }
    Qt::CheckState state(const char *box) { return control<QCheckBox>(box)->checkState(); }
    // Step numbers of all reported failures, in report order.
    std::vector<int> reportedSteps() const
    {
        std::vector<int> steps;
        for (const Failure &f : prompts.reports)
            steps.push_back(f.step);
        return steps;
    }
};

TEST_F(Form1Test, FirstRunShowsDefaults)
{
    ASSERT_TRUE(load());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(control<QLineEdit>("Text1")->text(), QStringLiteral("Verrand"));
    EXPECT_TRUE(checked("Option3"));
    EXPECT_FALSE(checked("Option4"));
    EXPECT_TRUE(checked("Option2"));
    EXPECT_FALSE(checked("Option1"));
    EXPECT_EQ(state("Check4"), Qt::Checked);
    for (const char *box : {"Check1", "Check2", "Check3", "Check5"})
        EXPECT_EQ(state(box), Qt::Unchecked) << box;
    // No term sets are stored, so the term list starts empty.
    EXPECT_EQ(control<QComboBox>("Combo1")->count(), 0);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quarrow"));
    EXPECT_EQ(form->applicationTitleText(), QStringLiteral("Quarrow"));
    // The restore runs the controls' handlers, which write the values back.
    EXPECT_EQ(stored("Text1"), QStringLiteral("Verrand"));
    EXPECT_EQ(stored("Option3"), QStringLiteral("True"));
    EXPECT_EQ(stored("Option4"), QStringLiteral("False"));
    EXPECT_EQ(stored("Check4"), QStringLiteral("1"));
    // No Samples folder: the recording writes the empty text and is tried again next time.
    EXPECT_EQ(stored("Snapshot"), QString());
}

TEST_F(Form1Test, FirstRunRecordsSampleFiles)
{
    // A Samples folder with one file. The first load stores the list scrambled under Snapshot, and
    // UnscrambleText with sampleKey turns it back into the full path.
    QDir(programFolder.path()).mkdir(QStringLiteral("Samples"));
    QFile f(programFolder.filePath(QStringLiteral("Samples/Demo.mdb")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(load());
    EXPECT_EQ(UnscrambleText(stored("Snapshot"), sampleKey()),
              programFolder.path() + QStringLiteral("/Samples/Demo.mdb"));

    // Once recorded, the list is not recorded again.
    const QString recorded = stored("Snapshot");
    // A file added after the list is recorded must not change the stored list on the next load.
    QFile g(programFolder.filePath(QStringLiteral("Samples/Later.mdb")));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.close();
    ASSERT_TRUE(load());
    EXPECT_EQ(stored("Snapshot"), recorded);
}

TEST_F(Form1Test, RestoresStoredValues)
{
    save("Text1", QStringLiteral("invoice"));
    // FindSets is split on ::, with empty pieces dropped. ::red::::blue car gives empty, red,
    // empty and blue car, so two entries remain.
    save("FindSets", QStringLiteral("::red::::blue car"));
    save("Option1", QStringLiteral("True"));
    save("Option2", QStringLiteral("False"));
    save("Check1", QStringLiteral("1"));
    save("Check3", QStringLiteral("1"));
    save("Check4", QStringLiteral("0"));
    // Every stored value here converts, so nothing is reported.
    ASSERT_TRUE(load());
    EXPECT_TRUE(prompts.reports.empty());
    EXPECT_EQ(control<QLineEdit>("Text1")->text(), QStringLiteral("invoice"));
    auto *combo = control<QComboBox>("Combo1");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("red"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("blue car"));
    EXPECT_EQ(combo->currentIndex(), -1) << "no entry is selected at start-up";
    EXPECT_TRUE(checked("Option1"));
    EXPECT_FALSE(checked("Option2"));
    EXPECT_EQ(state("Check1"), Qt::Checked);
    EXPECT_EQ(state("Check3"), Qt::Checked);
    EXPECT_EQ(state("Check4"), Qt::Unchecked);
}

TEST_F(Form1Test, NonEmptyTermWinsOverStoredMultipleMode)
{
    // A non-empty term forces the single-term mode, whatever Option3 and Option4 hold.
    save("Text1", QStringLiteral("x"));
    save("Option3", QStringLiteral("False"));
    save("Option4", QStringLiteral("True"));
    ASSERT_TRUE(load());
    EXPECT_TRUE(checked("Option3"));
    EXPECT_FALSE(checked("Option4"));
}

TEST_F(Form1Test, MultipleModeSurvivesWithEmptyTerm)
{
    // With an empty term, the stored multiple-term mode is kept.
    save("Text1", QString());
    save("Option3", QStringLiteral("False"));
    save("Option4", QStringLiteral("True"));
    ASSERT_TRUE(load());
    EXPECT_EQ(control<QLineEdit>("Text1")->text(), QString());
    EXPECT_FALSE(checked("Option3"));
    EXPECT_TRUE(checked("Option4"));
}

TEST_F(Form1Test, NonConvertingValuesAreReportedWithTheirStepAndStartUpGoesOn)
{
    // Option1 maybe and Check2 abc do not convert (Type mismatch, steps 170 and 180). Check5 7 is
    // not a valid check value (Invalid property value, step 186). Check3, between them, converts
    // and is not reported.
    save("Option1", QStringLiteral("maybe"));
    save("Check2", QStringLiteral("abc"));
    save("Check3", QStringLiteral("1"));
    save("Check5", QStringLiteral("7"));
    ASSERT_TRUE(load());
    EXPECT_EQ(reportedSteps(), (std::vector<int>{170, 180, 186}));
    for (const Failure &f : prompts.reports)
        EXPECT_EQ(f.location, QStringLiteral("in Tessaly2021/08/31.Form1.Form_Load "));
    EXPECT_EQ(prompts.reports[0].description, QStringLiteral("Type mismatch"));
    EXPECT_EQ(prompts.reports[2].description, QStringLiteral("Invalid property value"));
    // Reports reach the user as a shown prompt titled Application Error.
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Application Error"));
    // The failed controls keep their state; the steps after them still ran.
    EXPECT_EQ(state("Check2"), Qt::Unchecked);
    EXPECT_EQ(state("Check3"), Qt::Checked);
    EXPECT_EQ(state("Check4"), Qt::Checked);
    EXPECT_EQ(state("Check5"), Qt::Unchecked);
    EXPECT_TRUE(checked("Option2"));
}

TEST_F(Form1Test, CheckValueTwoGivesThirdStateUntilClicked)
{
    // Value 2 restores the third state, and the handler writes 2 back unchanged. After a click the
    // box cycles only between checked and unchecked.
    save("Check4", QStringLiteral("2"));
    ASSERT_TRUE(load());
    EXPECT_EQ(state("Check4"), Qt::PartiallyChecked);
    EXPECT_EQ(stored("Check4"), QStringLiteral("2"));
    auto *box = control<QCheckBox>("Check4");
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(stored("Check4"), QStringLiteral("1"));
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_EQ(stored("Check4"), QStringLiteral("0"));
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Checked) << "a clicked box no longer passes the third state";
}

TEST_F(Form1Test, OptionControlsStoreTheirValues)
{
    ASSERT_TRUE(load());
    // Each click writes the box's new value: 1 when checked, 0 when unchecked.
    auto *check2 = control<QCheckBox>("Check2");
    check2->click();
    EXPECT_EQ(stored("Check2"), QStringLiteral("1"));
    check2->click();
    EXPECT_EQ(stored("Check2"), QStringLiteral("0"));

    // Option1 and Option2 form a pair, so selecting one stores True for it and False for the
    // other.
    control<QRadioButton>("Option1")->click();
    EXPECT_EQ(stored("Option1"), QStringLiteral("True"));
    EXPECT_EQ(stored("Option2"), QStringLiteral("False"));

    // Entering the term list chooses the multiple-term mode...
    form->optionSettings()->Combo1_GotFocus();
    EXPECT_TRUE(checked("Option4"));
    EXPECT_EQ(stored("Option3"), QStringLiteral("False"));
    EXPECT_EQ(stored("Option4"), QStringLiteral("True"));
    // ...and typing a character chooses the single-term mode again.
    auto *text = control<QLineEdit>("Text1");
    // The key adds an s to the default term Verrand.
    QTest::keyClick(text, Qt::Key_S);
    EXPECT_TRUE(checked("Option3"));
    EXPECT_EQ(stored("Text1"), QStringLiteral("Verrands"));
    EXPECT_EQ(stored("Option3"), QStringLiteral("True"));
    EXPECT_EQ(stored("Option4"), QStringLiteral("False"));

    // Clearing the box stores the empty text and still selects the single-term mode.
    form->optionSettings()->Combo1_GotFocus();
    text->clear();
    EXPECT_TRUE(checked("Option3"));
    EXPECT_EQ(stored("Text1"), QString());
}

TEST_F(Form1Test, HelpButtonsShowTheirMessages)
{
    ASSERT_TRUE(load());
    // Texts are compared exactly, line breaks included, so the \r\r and \r\n\r\n forms must stay
    // as they are. The map is keyed by pointer, so its order is not alphabetical, and each button
    // is checked on its own.
    const std::map<const char *, QString> messages = {
        {"PushButton16", QStringLiteral("Check this to search the tables in your Access "
                                        "file.\r\n\r\nThis is the most common use for this "
                                        "software.")},
        {"PushButton18",
         QStringLiteral("A table is real data, a query is a filtered view of this real data.")},
        {"PushButton19",
         QStringLiteral("All queries have underlying SQL commands/code that make the query "
                        "possible.\r\n\r\nUse this feature to search this SQL code.\r\n\r\nFor "
                        "example, you can use the search word \"select\".")},
        {"PushButton20", QStringLiteral("This will search the data in the hidden tables that you "
                                        "don't normally see.")},
        {"PushButton21",
         QStringLiteral("Advanced users can write VBA code to do such things are batch "
                        "manipulations to their database.\r\rTo open this code window, press "
                        "Alt+F11 inside your Access database.")},
        {"PushButton22", QStringLiteral("If you need additional searches added to this software "
                                        "please email ") +
                             product::supportEmail() + QStringLiteral(".")},
        {"PushButton5", QStringLiteral("Make sure the MS Access file is not password protected "
                                       "before using.\r\rQuestions? Please contact Team Verrand "
                                       "at ") +
                            product::contactPage()},
    };
    for (const auto &[button, text] : messages) {
        prompts.shown.clear();
        control<QPushButton>(button)->click();
        ASSERT_EQ(prompts.shown.size(), 1u) << button;
        EXPECT_EQ(prompts.shown[0].kind, test::RecordingPrompts::Shown::Message);
        EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Quarrow")) << button;
        EXPECT_EQ(prompts.shown[0].text, text) << button;
    }
    EXPECT_TRUE(product::contactPage().endsWith(QStringLiteral("/contact/")));
}

TEST_F(Form1Test, ControlsStandWhereTheLayoutPutsThem)
{
    ASSERT_TRUE(load());
    // The window has a fixed size of 1064 by 525 pixels.
    EXPECT_EQ(form->size(), QSize(1064, 525));
    struct Placed
    {
        const char *name;
        const char *caption;
        QRect rect; // pixels
    };
    // Geometry is relative to each widget's parent, so the controls from Option3 onwards are in
    // the coordinates of Frame1, Frame2 or Frame3.
    const Placed placed[] = {
        {"PushButton5", "Help", {8, 8, 520, 27}},
        {"PushButton7", "Start Searching", {536, 8, 520, 27}},
        {"ListView1", nullptr, {8, 42, 520, 125}},
        {"ListView2", nullptr, {536, 42, 520, 339}},
        {"PushButton1", "Add MDB / ACCDB File(s)", {8, 173, 256, 27}},
        {"PushButton6", "Add All Access File(s) In Folder", {272, 173, 256, 27}},
        {"PushButton9", "Clear List", {8, 207, 256, 27}},
        {"PushButton10", "Load Sample/Example Files", {272, 207, 256, 27}},
        {"Frame1", "Search Options", {8, 238, 520, 84}},
        {"Frame2", "Case Options", {8, 326, 520, 48}},
        {"Frame3", "Search Option", {8, 379, 520, 138}},
        {"PushButton3", "Open Selected File", {536, 386, 256, 27}},
        {"PushButton11", "Open All Files", {800, 386, 256, 27}},
        {"PushButton4", "Save Results As Text File", {536, 420, 256, 27}},
        {"PushButton13", "Save Results As Excel File", {800, 420, 256, 27}},
        {"PushButton8", "Copy Results To Clipboard", {536, 454, 256, 27}},
        {"PushButton2", "Clear List", {800, 454, 256, 27}},
        {"ProgressBar1", nullptr, {536, 489, 520, 27}},
        {"Option3", "Search for this:", {16, 23, 129, 17}},
        {"Text1", nullptr, {160, 20, 344, 23}},
        {"Option4", "Search for multiple:", {16, 53, 137, 17}},
        {"Combo1", nullptr, {160, 49, 184, 23}},
        {"PushButton12", "+", {352, 49, 24, 23}},
        {"PushButton14", "-", {384, 49, 24, 23}},
        {"PushButton17", "Load", {416, 49, 50, 23}},
        {"PushButton15", "Clr", {473, 49, 31, 23}},
        {"Option2", "Ignore case", {16, 20, 91, 17}},
        {"Option1", "Match case", {136, 20, 91, 17}},
        {"Check4", "Search regular tables", {16, 20, 340, 20}},
        {"PushButton16", "?", {360, 20, 40, 20}},
        {"Check1", "Search queries", {16, 43, 340, 20}},
        {"PushButton18", "?", {360, 43, 40, 20}},
        {"Check5", "Search queries SQL View", {16, 67, 340, 20}},
        {"PushButton19", "?", {360, 67, 40, 20}},
        {"Check2", "Search hidden system tables", {16, 90, 340, 20}},
        {"PushButton20", "?", {360, 90, 40, 20}},
        {"Check3", "Search in VBA Modules (MS Access installed required)", {16, 113, 340, 20}},
        {"PushButton21", "?", {360, 113, 40, 20}},
        {"PushButton22", "More...", {440, 18, 72, 20}},
    };
    for (const Placed &p : placed) {
        auto *w = control<QWidget>(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
        if (!p.caption)
            continue;
        QString caption;
        // Captions come from a button's text or a group box's title. Entries without a caption
        // check only geometry.
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            caption = b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            caption = g->title();
        EXPECT_EQ(caption, QString::fromLatin1(p.caption)) << p.name;
    }
    EXPECT_EQ(control<QProgressBar>("ProgressBar1")->text(), QStringLiteral("Progress Bar"));
    EXPECT_EQ(control<QPushButton>("PushButton7")->font().pointSizeF(), 11.25);
    EXPECT_EQ(control<QLineEdit>("Text1")->font().pointSizeF(), 9.0);
    EXPECT_TRUE(control<QLineEdit>("Text1")->font().bold());

    auto *files = control<QTreeView>("ListView1");
    EXPECT_EQ(files->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("MS Access File(s)"));
    EXPECT_EQ(files->columnWidth(0), 467);
    EXPECT_TRUE(files->toolTip().startsWith(QStringLiteral("Drag and drop files here.")));
    auto *results = control<QTableView>("ListView2");
    ASSERT_EQ(results->model()->columnCount(), 4);
    const char *headers[] = {"File", "Text", "Table", "Field"};
    const int widths[] = {187, 187, 67, 67};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results->model()->headerData(i, Qt::Horizontal).toString(),
                  QString::fromLatin1(headers[i]));
        EXPECT_EQ(results->columnWidth(i), widths[i]);
    }
}

TEST_F(Form1Test, ResultsListTakesAMillionRowsInBatches)
{
    ASSERT_TRUE(load());
    // A million equal rows go in through one append.
    std::vector<HitRow> batch(1'000'000, HitRow{QStringLiteral("/d/a.mdb"),
                                                QStringLiteral("line one\r\nline two"),
                                                QStringLiteral("T"), QStringLiteral("F")});
    form->results()->append(std::move(batch));
    auto *view = control<QTableView>("ListView2");
    EXPECT_EQ(view->model()->rowCount(), 1'000'000);
    const QModelIndex text = view->model()->index(999'999, 1);
    // CR and LF each become a space in the displayed text, which gives two spaces.
    EXPECT_EQ(text.data().toString(), QStringLiteral("line one  line two"));
    const QModelIndex tick = view->model()->index(5, 0);
    EXPECT_EQ(tick.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    // A tick set through the model's check state role shows up in the results' row store.
    ASSERT_TRUE(view->model()->setData(tick, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(form->results()->rows().ticked(5));
    form->results()->clear();
    EXPECT_EQ(view->model()->rowCount(), 0);
}

class PointerTest : public Form1Test
{
protected:
    // Sends a button-less mouse move at (2, 2) to the named control, or to the form itself for
    // Form1.
    void hover(const char *name)
    {
        QWidget *w = std::string(name) == "Form1" ? form.get() : control<QWidget>(name);
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
};

TEST_F(PointerTest, WithoutHandImageButtonsShowTheArrow)
{
    ASSERT_TRUE(load());
    EXPECT_FALSE(form->hasCustomPointerImage());
    // Over a button the shape becomes Custom, but with no hand image loaded the cursor falls back
    // to the arrow. Over a frame the shape returns to Default.
    hover("PushButton1");
    EXPECT_EQ(form->pointerShape(), Form1::PointerShape::Custom);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    hover("Frame1");
    EXPECT_EQ(form->pointerShape(), Form1::PointerShape::Default);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(PointerTest, BusyShapeHoldsExceptOverTheSearchButton)
{
    ASSERT_TRUE(load());
    // Busy shows the wait cursor and survives hovering over the form, a button and the results.
    // Only the search button PushButton7 replaces it with Custom.
    form->setPointerShape(Form1::PointerShape::Busy);
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
    hover("PushButton1");
    hover("Form1");
    hover("ListView2");
    EXPECT_EQ(form->pointerShape(), Form1::PointerShape::Busy);
    hover("PushButton7");
    EXPECT_EQ(form->pointerShape(), Form1::PointerShape::Custom);
    // The busy shape does not come back by itself.
    hover("Form1");
    EXPECT_EQ(form->pointerShape(), Form1::PointerShape::Default);
}

// A 32 x 32 cursor file with its hotspot at (5, 1), as the .cur format stores it.
QByteArray handCursorFile()
{
    // Values are appended little-endian through u16 and u32.
    QByteArray bytes;
    auto u16 = [&](int v) { bytes.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto u32 = [&](int v) {
        u16(v & 0xffff);
        u16((v >> 16) & 0xffff);
    };
    // A 40-byte info header, 32 x 32 pixels of 4 bytes each, and a 1-bit AND mask of 32 rows of 4
    // bytes add up to 4264 bytes.
    const int imageSize = 40 + 32 * 32 * 4 + 32 * 4;
    u16(0);
    u16(2);
    u16(1); // header: cursor, one image
    bytes.append(char(32)).append(char(32)).append(char(0)).append(char(0));
    u16(5);
    u16(1);
    u32(imageSize);
    u32(6 + 16); // hotspot, size, offset
    u32(40);
    u32(32);
    // The height is 64 because a .cur bitmap counts the colour image and the AND mask together,
    // twice the 32-pixel height.
    u32(64);
    u16(1);
    u16(32); // BITMAPINFOHEADER
    u32(0);
    u32(32 * 32 * 4);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    // All pixels are opaque, every third one white and the rest black.
    for (int i = 0; i < 32 * 32; ++i)
        u32(i % 3 ? 0xff000000 : 0xffffffff);
    bytes.append(QByteArray(32 * 4, '\0')); // AND mask: all opaque
    return bytes;
}

TEST_F(PointerTest, HandImageAndSkinAreLoadedFromTheProgramFolder)
{
    // Load picks up both a valid HAND-M.CUR and a skin at x/o.cjs in the program folder, and the
    // skin text becomes the form's style sheet unchanged.
    QFile cur(programFolder.filePath(QStringLiteral("HAND-M.CUR")));
    ASSERT_TRUE(cur.open(QIODevice::WriteOnly));
    cur.write(handCursorFile());
    cur.close();
    QDir(programFolder.path()).mkdir(QStringLiteral("x"));
    QFile skin(programFolder.filePath(QStringLiteral("x/o.cjs")));
    ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
    skin.write("QPushButton { color: navy; }");
    skin.close();

    ASSERT_TRUE(load());
    EXPECT_TRUE(prompts.reports.empty());
    EXPECT_TRUE(form->hasCustomPointerImage());
    EXPECT_EQ(form->styleSheet(), QStringLiteral("QPushButton { color: navy; }"));
    hover("PushButton3");
    EXPECT_EQ(form->cursor().shape(), Qt::BitmapCursor);
    // The hotspot read back is the one written in the cursor's directory entry.
    EXPECT_EQ(form->cursor().hotSpot(), QPoint(5, 1));
}

TEST_F(PointerTest, DamagedHandImageIsReportedAtStep104)
{
    // A HAND-M.CUR that is not a cursor is reported once, at step 104, and load still succeeds
    // without a custom image.
    QFile cur(programFolder.filePath(QStringLiteral("HAND-M.CUR")));
    ASSERT_TRUE(cur.open(QIODevice::WriteOnly));
    cur.write("not a cursor");
    cur.close();
    ASSERT_TRUE(load());
    EXPECT_EQ(reportedSteps(), (std::vector<int>{104}));
    EXPECT_FALSE(form->hasCustomPointerImage());
    EXPECT_TRUE(form->styleSheet().isEmpty()) << "no skin file, standard look";
}

} // namespace
} // namespace quarrow
