/*
 * Builds and wires the main search window. createControls places every control at fixed pixel
 * positions derived from twips. createPanels hands those controls to the objects that run the
 * search, term sets, result outputs, file list, saved options and help. connectHandlers then finds
 * buttons by object name and links them to those objects, so it must run last. Form_Load fills
 * captions, headers, widths and saved settings through one Trap. The panels' busy callbacks all
 * set one shared pointer state, mPointer, and the mouse filter reads it, so moving over controls
 * does not replace a busy pointer.
 */
#include "form1.h"

#include "cursorfile.h"
#include "failure.h"
#include "filelistmodel.h"
#include "filelistpanel.h"
#include "helpbuttons.h"
#include "optionsettings.h"
#include "paths.h"
#include "productconfig.h"
#include "programicon.h"
#include "prompts.h"
#include "resultsmodel.h"
#include "resultsoutputs.h"
#include "resultsview.h"
#include "samplefiles.h"
#include "search/searchcontroller.h"
#include "searchpanel.h"
#include "settingsstore.h"
#include "spreadsheetprogram.h"
#include "termsets.h"
#include "textprogressbar.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

namespace quarrow {

namespace {

// Positions are kept in twips as the layout was designed; 15 twips make one
// pixel at 96 dpi.
int px(int twips)
{
    // Rounded to the nearest pixel: 7800 twips give 520 pixels and 405 give 27.
    return qRound(twips / 15.0);
}

QRect twips(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

QFont arialBold(qreal points)
{
    QFont font;
    // Liberation Sans is the second family and is used where Arial is missing.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setBold(true);
    font.setPointSizeF(points);
    return font;
}

QString location(const char *procedure)
{
    // The location text of failures raised in this window's own handlers.
    return locationText(QStringLiteral("Form1"), QString::fromLatin1(procedure));
}

} // namespace

Form1::Form1(Form1Environment environment, QWidget *parent)
    : QWidget(parent), mEnv(std::move(environment)), mApplicationTitle(product::name())
{
    // The order matters: the panels need the controls, and the handlers need both.
    setObjectName(QStringLiteral("Form1"));
    createControls();
    createPanels();
    connectHandlers();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    // 15960 by 7875 twips: a fixed window of 1064 by 525 pixels.
    setFixedSize(px(15960), px(7875));
    setFont(arialBold(9));
    const QFont buttonFont = arialBold(11.25);

    // Buttons get mouse tracking and this window as their event filter, so the pointer changes
    // over them even with no mouse button held.
    auto button = [&](QWidget *parent, const char *name, const QString &caption, QRect geometry) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(buttonFont);
        b->setGeometry(geometry);
        b->setMouseTracking(true);
        b->installEventFilter(this);
        return b;
    };
    auto frame = [&](const char *name, const QString &caption, QRect geometry) {
        auto *f = new QGroupBox(caption, this);
        f->setObjectName(QString::fromLatin1(name));
        f->setGeometry(geometry);
        f->setMouseTracking(true);
        f->installEventFilter(this);
        return f;
    };
    // Every check box goes into Frame3, so Frame3 must be made before the first call; only the top
    // position differs.
    auto check = [&](const char *name, const QString &caption, int top) {
        auto *c = new QCheckBox(caption, Frame3);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(twips(240, top, 5100, 300));
        return c;
    };
    auto option = [&](QWidget *parent, const char *name, const QString &caption, QRect geometry) {
        auto *o = new QRadioButton(caption, parent);
        o->setObjectName(QString::fromLatin1(name));
        o->setGeometry(geometry);
        return o;
    };
    // A QTreeView set up to behave as a flat, single-select, read-only list whose columns cannot
    // be moved.
    auto listView = [&](const char *name, QRect geometry) {
        auto *v = new QTreeView(this);
        v->setObjectName(QString::fromLatin1(name));
        v->setGeometry(geometry);
        v->setRootIsDecorated(false);
        v->setUniformRowHeights(true);
        v->setItemsExpandable(false);
        v->setAllColumnsShowFocus(true);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->header()->setStretchLastSection(false);
        v->header()->setSectionsMovable(false);
        return v;
    };

    // In the window's order of controls.
    Frame3 = frame("Frame3", QStringLiteral("Search Option"), twips(120, 5690, 7800, 2070));
    Check3 = check("Check3", QStringLiteral("Search in VBA Modules (MS Access installed required)"),
                   1700);
    Check2 = check("Check2", QStringLiteral("Search hidden system tables"), 1350);
    // The help and "More..." buttons are not kept in members. Buttons like these are reached
    // through their object names, so the names must stay as they are.
    button(Frame3, "PushButton16", QStringLiteral("?"), twips(5400, 300, 600, 300));
    Check4 = check("Check4", QStringLiteral("Search regular tables"), 300);
    button(Frame3, "PushButton18", QStringLiteral("?"), twips(5400, 650, 600, 300));
    Check1 = check("Check1", QStringLiteral("Search queries"), 650);
    button(Frame3, "PushButton19", QStringLiteral("?"), twips(5400, 1000, 600, 300));
    Check5 = check("Check5", QStringLiteral("Search queries SQL View"), 1000);
    button(Frame3, "PushButton20", QStringLiteral("?"), twips(5400, 1350, 600, 300));
    button(Frame3, "PushButton21", QStringLiteral("?"), twips(5400, 1700, 600, 300));
    button(Frame3, "PushButton22", QStringLiteral("More..."), twips(6600, 275, 1080, 300));
    button(this, "PushButton5", QStringLiteral("Help"), twips(120, 120, 7800, 405));

    Frame2 = frame("Frame2", QStringLiteral("Case Options"), twips(120, 4890, 7800, 720));
    // The two case options share Frame2, so Qt makes them exclusive; Option3 and Option4 share
    // Frame1 in the same way.
    Option1 = option(Frame2, "Option1", QStringLiteral("Match case"), twips(2040, 300, 1365, 255));
    Option2 = option(Frame2, "Option2", QStringLiteral("Ignore case"), twips(240, 300, 1365, 255));

    Frame1 = frame("Frame1", QStringLiteral("Search Options"), twips(120, 3570, 7800, 1260));
    Option4 = option(Frame1, "Option4", QStringLiteral("Search for multiple:"),
                     twips(240, 790, 2055, 255));
    Option3 =
        option(Frame1, "Option3", QStringLiteral("Search for this:"), twips(240, 345, 1935, 255));
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(twips(2400, 735, 2760, 345));
    Combo1->installEventFilter(this);
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(2400, 300, 5160, 345));
    button(Frame1, "PushButton12", QStringLiteral("+"), twips(5280, 735, 360, 345));
    button(Frame1, "PushButton14", QStringLiteral("-"), twips(5760, 735, 360, 345));
    button(Frame1, "PushButton15", QStringLiteral("Clr"), twips(7100, 735, 460, 345));
    button(Frame1, "PushButton17", QStringLiteral("Load"), twips(6240, 735, 750, 345));

    ListView1 = listView("ListView1", twips(120, 630, 7800, 1875));
    // Parented to the window, which owns it; FileListPanel and SearchPanel only use it.
    mFileList = new FileListModel(this);
    ListView1->setModel(mFileList);
    const QString hint = QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                                        "Move | line to right and out of window to reveal full "
                                        "names.");
    // The viewport covers the rows, so it needs the hint too for the hint to show there.
    ListView1->setToolTip(hint);
    ListView1->viewport()->setToolTip(hint);

    ListView2 = new ResultsView(this);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setGeometry(twips(8040, 630, 7800, 5085));
    mResults = new ResultsModel(this);
    ListView2->setResults(mResults);
    // Moves over the results list and its viewport reach the window's filter, which treats them as
    // background.
    ListView2->setMouseTracking(true);
    ListView2->installEventFilter(this);
    ListView2->viewport()->setMouseTracking(true);
    ListView2->viewport()->installEventFilter(this);

    button(this, "PushButton3", QStringLiteral("Open Selected File"), twips(8040, 5790, 3840, 405));
    button(this, "PushButton4", QStringLiteral("Save Results As Text File"),
           twips(8040, 6300, 3840, 405));
    button(this, "PushButton13", QStringLiteral("Save Results As Excel File"),
           twips(12000, 6300, 3840, 405));
    button(this, "PushButton2", QStringLiteral("Clear List"), twips(12000, 6810, 3840, 405));
    ProgressBar1 = new TextProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(twips(8040, 7330, 7800, 405));
    ProgressBar1->setFont(buttonFont);
    // A 0 to 100 bar that shows its own caption text instead of a percentage at first.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setText(QStringLiteral("Progress Bar"));
    button(this, "PushButton8", QStringLiteral("Copy Results To Clipboard"),
           twips(8040, 6810, 3840, 405));
    button(this, "PushButton1", QStringLiteral("Add MDB / ACCDB File(s)"),
           twips(120, 2600, 3840, 405));
    button(this, "PushButton6", QStringLiteral("Add All Access File(s) In Folder"),
           twips(4080, 2600, 3840, 405));
    button(this, "PushButton9", QStringLiteral("Clear List"), twips(120, 3110, 3840, 405));
    button(this, "PushButton10", QStringLiteral("Load Sample/Example Files"),
           twips(4080, 3110, 3840, 405));
    button(this, "PushButton11", QStringLiteral("Open All Files"), twips(12000, 5790, 3840, 405));
    // Only the search button is kept in a member, because the mouse filter treats it differently
    // from the others.
    PushButton7 =
        button(this, "PushButton7", QStringLiteral("Start Searching"), twips(8040, 120, 7800, 405));

    // The window filters its own events too, so moves over its background reach the pointer logic.
    setMouseTracking(true);
    installEventFilter(this);
}

// The jobs of the window that are more than a control's own handler.
void Form1::createPanels()
{
    // These callables read mApplicationTitle and set mPointer when called. The title that
    // Form_Load sets later therefore reaches every panel that was given them here.
    auto title = [this] { return mApplicationTitle; };
    auto setBusy = [this](bool busy) {
        setPointerShape(busy ? PointerShape::Busy : PointerShape::Default);
    };

    SearchPanel::Controls search;
    search.button = PushButton7;
    search.progress = ProgressBar1;
    search.results = mResults;
    search.files = mFileList;
    // The option controls in the order SearchPanel expects them.
    search.options = {Check1,  Check2,  Check3,  Check4, Check5, Option1,
                      Option2, Option3, Option4, Text1,  Combo1};
    search.prompts = mEnv.prompts;
    search.setBusy = setBusy;
    search.applicationTitle = title;
    mSearch = new SearchPanel(std::move(search), this);

    mTermSets = new TermSets({Combo1, mEnv.settings, mEnv.prompts, title, setBusy}, this);
    mOutputs = new ResultsOutputs(
        {mResults, mEnv.prompts, title, setBusy, &defaultSpreadsheetProgram, QString()}, this);

    FileListHooks hooks;
    // The file list tests busy against the shared pointer state, so a search or an output job that
    // sets busy also blocks removing and clearing.
    hooks.isBusy = [this] { return mPointer == PointerShape::Busy; };
    hooks.setBusy = setBusy;
    hooks.applicationTitle = title;
    hooks.setSearchTerm = [this](const QString &term) { Text1->setText(term); };
    // The current row of the results list, or -1 when there is none.
    hooks.selectedResult = [this] {
        const QModelIndex current = ListView2->currentIndex();
        return current.isValid() ? current.row() : -1;
    };
    mFileListPanel = new FileListPanel(ListView1, mFileList, mResults, mEnv.settings, mEnv.prompts,
                                       mEnv.programFolder, std::move(hooks), this);

    OptionSettings::Controls options;
    options.checks[0] = Check1;
    options.checks[1] = Check2;
    options.checks[2] = Check3;
    options.checks[3] = Check4;
    options.checks[4] = Check5;
    options.option1 = Option1;
    options.option2 = Option2;
    options.option3 = Option3;
    options.option4 = Option4;
    options.text1 = Text1;
    mOptionSettings = new OptionSettings(options, mEnv.settings, this);
    mHelp = new HelpButtons(this, mEnv.prompts, title, this);
}

void Form1::connectHandlers()
{
    // The name must match one given in createControls; the handler then runs on the receiver.
    auto onClick = [this](const char *name, auto *receiver, auto handler) {
        auto *b = findChild<QPushButton *>(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, receiver, handler);
    };
    onClick("PushButton7", mSearch, &SearchPanel::PushButton7_Click);
    // Enter in the search box goes to SearchPanel in the same way as the start button.
    connect(Text1, &QLineEdit::returnPressed, mSearch, &SearchPanel::Text1_Enter);
    onClick("PushButton2", this, &Form1::PushButton2_Click);
    onClick("PushButton1", mFileListPanel, &FileListPanel::PushButton1_Click);
    onClick("PushButton6", mFileListPanel, &FileListPanel::PushButton6_Click);
    onClick("PushButton9", mFileListPanel, &FileListPanel::PushButton9_Click);
    onClick("PushButton10", mFileListPanel, &FileListPanel::PushButton10_Click);
    onClick("PushButton3", mFileListPanel, &FileListPanel::PushButton3_Click);
    onClick("PushButton11", mFileListPanel, &FileListPanel::PushButton11_Click);
    onClick("PushButton12", mTermSets, &TermSets::PushButton12_Click);
    onClick("PushButton14", mTermSets, &TermSets::PushButton14_Click);
    onClick("PushButton15", mTermSets, &TermSets::PushButton15_Click);
    onClick("PushButton17", mTermSets, &TermSets::PushButton17_Click);
    onClick("PushButton4", mOutputs, &ResultsOutputs::PushButton4_Click);
    onClick("PushButton8", mOutputs, &ResultsOutputs::PushButton8_Click);
    onClick("PushButton13", mOutputs, &ResultsOutputs::PushButton13_Click);
}

bool Form1::Form_Load()
{
    // Each step runs under its own number, and failures are reported with the application error
    // title.
    Trap trap(location("Form_Load"),
              [this](const Failure &f) { reportFailure(f, applicationErrorTitle()); });
    SettingsStore &settings = *mEnv.settings;

    trap.run(100, [&] { applySkin(); });
    const QString cursorPath = mEnv.programFolder + QStringLiteral("/HAND-M.CUR");
    // The hand pointer is loaded only when HAND-M.CUR is in the program folder. Otherwise
    // mHandCursor stays empty and Custom falls back to the arrow.
    if (trap.test(102, [&] { return PathExists(cursorPath); }))
        trap.run(104, [&] { mHandCursor = loadCursorFile(cursorPath); });
    // Sample files are recorded only while the Snapshot setting has no value.
    if (trap.test(108, [&] {
            return settings.GetSetting(QStringLiteral("Snapshot"), QString()).isEmpty();
        }))
        trap.run(108, [&] { RecordSampleFiles(settings, mEnv.programFolder); });

    trap.run(130, [&] {
        setWindowTitle(product::name());
        setWindowIcon(programIcon());
        // Only message boxes carry it: as the platform's display name it would
        // be appended to every window's title ("Application Error — Quarrow").
        mApplicationTitle = applicationTitle(product::name());
    });
    trap.run(132, [&] {
        mFileList->setHeaderData(0, Qt::Horizontal, QStringLiteral("MS Access File(s)"),
                                 Qt::DisplayRole);
    });
    // 7000 twips, which is 467 pixels.
    trap.run(134, [&] { ListView1->setColumnWidth(0, px(7000)); });
    const char *headers[] = {"File", "Text", "Table", "Field"};
    for (int i = 0; i < 4; ++i) {
        // Steps 136, 138, 140 and 142 set the four result headers, one column each.
        trap.run(136 + 2 * i, [&] {
            mResults->setHeaderData(i, Qt::Horizontal, QString::fromLatin1(headers[i]),
                                    Qt::DisplayRole);
        });
    }
    // 2800 twips give 187 pixels and 1000 give 67.
    const int widths[] = {2800, 2800, 1000, 1000};
    for (int i = 0; i < 4; ++i)
        trap.run(144 + 2 * i, [&] { ListView2->setColumnWidth(i, px(widths[i])); });

    trap.run(152, [&] {
        // The last search text, or a default when none was saved.
        Text1->setText(settings.GetSetting(QStringLiteral("Text1"), QStringLiteral("Verrand")));
    });
    // The term sets and the options are given this same Trap for their own steps.
    mTermSets->LoadTermList(trap);
    mOptionSettings->restore(trap);

    bool available = true;
    // The result tells the caller whether the database provider is available. It stays true if
    // this step throws before assigning.
    trap.run(188,
             [&] { available = DatabaseProviderAvailable(*mEnv.prompts, mEnv.providerProbe); });
    return available;
}

void Form1::applySkin()
{
    const QString skin = mEnv.programFolder + QStringLiteral("/x/o.cjs");
    // Without the skin file the window keeps the platform look.
    if (!QFileInfo(skin).isFile())
        return;
    // Before the style sheet is applied, the window and its radio buttons, check boxes, frames and
    // labels get the button face colour as a filled background.
    const QColor buttonFace = palette().color(QPalette::Button);
    auto paint = [&](QWidget *w) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, buttonFace);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    paint(this);
    for (QWidget *w : findChildren<QWidget *>()) {
        if (qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w) ||
            qobject_cast<QGroupBox *>(w) || qobject_cast<QLabel *>(w))
            paint(w);
    }
    QFile file(skin);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(skin + QStringLiteral(": ") + file.errorString());
    // Read as UTF-8 and applied to the whole window and its children.
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

// ---- pointer ----------------------------------------------------------------

void Form1::setPointerShape(PointerShape shape)
{
    // Recorded first, because the busy hook and the mouse filter decide by mPointer, not by the
    // pointer actually shown.
    mPointer = shape;
    switch (shape) {
    case PointerShape::Default:
        setCursor(Qt::ArrowCursor);
        break;
    case PointerShape::Busy:
        setCursor(Qt::WaitCursor);
        break;
    case PointerShape::Custom:
        // Falls back to the arrow when the hand pointer was not loaded.
        setCursor(mHandCursor ? *mHandCursor : QCursor(Qt::ArrowCursor));
        break;
    }
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        auto *widget = static_cast<QWidget *>(watched);
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        // Only mouse moves change the pointer. Which shape they choose depends on the widget they
        // were sent to.
        if (watched == PushButton7) {
            // The stop button shows the hand even during a long operation.
            setPointerShape(PointerShape::Custom);
        } else if (qobject_cast<QPushButton *>(widget)) {
            // Other buttons show the hand only when no long operation is running.
            if (mPointer != PointerShape::Busy)
                setPointerShape(PointerShape::Custom);
        } else if (widget == ListView2 || widget == ListView2->viewport() || !widget->childAt(at)) {
            // The background of the window or a frame: a move that a child
            // control passed on to its parent is not over the background.
            if (mPointer != PointerShape::Busy)
                setPointerShape(PointerShape::Default);
        }
    } else if (event->type() == QEvent::FocusIn && watched == Combo1) {
        // Focus entering the term-set box is passed on to OptionSettings.
        mOptionSettings->Combo1_GotFocus();
    }
    // Never consumed here, so the watched widget still gets every event.
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Form_Unload: closing the window ends the program at once. Every setting
    // was written when its control changed, so nothing is saved here.
    // A search still going is dropped without waiting for the file it is in.
    mSearch->abandon();
    event->accept();
    // Ends the application's event loop at once.
    QCoreApplication::quit();
}

bool Form1::backgroundWorkRunning() const
{
    // True while any search worker runs, the file list has jobs queued, or a results output job
    // runs.
    return SearchController::workersRunning() > 0 || mFileListPanel->isCollecting() ||
           mOutputs->runningJobs() > 0;
}

// ---- results list -----------------------------------------------------------

void Form1::PushButton2_Click()
{
    Trap trap(location("PushButton2_Click"),
              [this](const Failure &f) { reportFailure(f, applicationErrorTitle()); });
    // Clears only the results list; the file list stays.
    trap.run(100, [&] { mResults->clear(); });
}

void Form1::addGivenPaths(const QStringList &paths)
{
    QStringList absolute;
    // Empty paths are dropped and relative ones are resolved against the current folder:
    // data/a.mdb in /home/u becomes /home/u/data/a.mdb.
    for (const QString &path : paths) {
        if (!path.isEmpty())
            absolute.append(QDir::isAbsolutePath(path) ? path : QDir::current().filePath(path));
    }
    // From here they are handled like a drop: files are added as they are and folders are walked
    // on the worker.
    mFileListPanel->dropPaths(absolute);
}

void Form1::reportFailure(const Failure &failure, const QString &title)
{
    mEnv.prompts->reportError(failure, title);
}

} // namespace quarrow
