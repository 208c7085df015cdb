#include "form1.h"

#include "cursorfile.h"
#include "failure.h"
#include "filelistmodel.h"
#include "filelistpanel.h"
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
    return qRound(twips / 15.0);
}

QRect twips(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

QFont arialBold(qreal points)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setBold(true);
    font.setPointSizeF(points);
    return font;
}

QString location(const char *procedure)
{
    return locationText(QStringLiteral("Form1"), QString::fromLatin1(procedure));
}

} // namespace

Form1::Form1(Form1Environment environment, QWidget *parent)
    : QWidget(parent), mEnv(std::move(environment)), mApplicationTitle(product::name())
{
    setObjectName(QStringLiteral("Form1"));
    createControls();
    createPanels();
    connectHandlers();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    setFixedSize(px(15960), px(7875));
    setFont(arialBold(9));
    const QFont buttonFont = arialBold(11.25);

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
    mFileList = new FileListModel(this);
    ListView1->setModel(mFileList);
    const QString hint = QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                                        "Move | line to right and out of window to reveal full "
                                        "names.");
    ListView1->setToolTip(hint);
    ListView1->viewport()->setToolTip(hint);

    ListView2 = new ResultsView(this);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setGeometry(twips(8040, 630, 7800, 5085));
    mResults = new ResultsModel(this);
    ListView2->setResults(mResults);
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
    PushButton7 =
        button(this, "PushButton7", QStringLiteral("Start Searching"), twips(8040, 120, 7800, 405));

    setMouseTracking(true);
    installEventFilter(this);
}

// The jobs of the window that are more than a control's own handler.
void Form1::createPanels()
{
    auto title = [this] { return mApplicationTitle; };
    auto setBusy = [this](bool busy) {
        setPointerShape(busy ? PointerShape::Busy : PointerShape::Default);
    };

    SearchPanel::Controls search;
    search.button = PushButton7;
    search.progress = ProgressBar1;
    search.results = mResults;
    search.files = mFileList;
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
    hooks.isBusy = [this] { return mPointer == PointerShape::Busy; };
    hooks.setBusy = setBusy;
    hooks.applicationTitle = title;
    hooks.setSearchTerm = [this](const QString &term) { Text1->setText(term); };
    hooks.selectedResult = [this] {
        const QModelIndex current = ListView2->currentIndex();
        return current.isValid() ? current.row() : -1;
    };
    mFileListPanel = new FileListPanel(ListView1, mFileList, mResults, mEnv.settings, mEnv.prompts,
                                       mEnv.programFolder, std::move(hooks), this);
}

void Form1::connectHandlers()
{
    for (int n = 1; n <= 5; ++n) {
        connect(checkBox(n), &QCheckBox::stateChanged, this, [this, n] { Check_Click(n); });
    }
    // An option button's click fires when it becomes selected, by the user or
    // by the program.
    auto onSelect = [this](QRadioButton *o, void (Form1::*handler)()) {
        connect(o, &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on)
                (this->*handler)();
        });
    };
    onSelect(Option1, &Form1::Option1_Click);
    onSelect(Option2, &Form1::Option2_Click);
    onSelect(Option3, &Form1::Option3_Click);
    onSelect(Option4, &Form1::Option4_Click);
    connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);

    const std::pair<const char *, void (Form1::*)()> help[] = {
        {"PushButton5", &Form1::PushButton5_Click},   {"PushButton16", &Form1::PushButton16_Click},
        {"PushButton18", &Form1::PushButton18_Click}, {"PushButton19", &Form1::PushButton19_Click},
        {"PushButton20", &Form1::PushButton20_Click}, {"PushButton21", &Form1::PushButton21_Click},
        {"PushButton22", &Form1::PushButton22_Click},
    };
    for (const auto &[name, handler] : help) {
        auto *b = findChild<QPushButton *>(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, handler);
    }

    auto onClick = [this](const char *name, auto *receiver, auto handler) {
        auto *b = findChild<QPushButton *>(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, receiver, handler);
    };
    onClick("PushButton7", mSearch, &SearchPanel::PushButton7_Click);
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

QCheckBox *Form1::checkBox(int number) const
{
    QCheckBox *const boxes[] = {Check1, Check2, Check3, Check4, Check5};
    return boxes[number - 1];
}

// ---- start-up ---------------------------------------------------------------

bool Form1::Form_Load()
{
    Trap trap(location("Form_Load"),
              [this](const Failure &f) { reportFailure(f, applicationErrorTitle()); });
    SettingsStore &settings = *mEnv.settings;

    trap.run(100, [&] { applySkin(); });
    const QString cursorPath = mEnv.programFolder + QStringLiteral("/HAND-M.CUR");
    if (trap.test(102, [&] { return PathExists(cursorPath); }))
        trap.run(104, [&] { mHandCursor = loadCursorFile(cursorPath); });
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
    trap.run(134, [&] { ListView1->setColumnWidth(0, px(7000)); });
    const char *headers[] = {"File", "Text", "Table", "Field"};
    for (int i = 0; i < 4; ++i) {
        trap.run(136 + 2 * i, [&] {
            mResults->setHeaderData(i, Qt::Horizontal, QString::fromLatin1(headers[i]),
                                    Qt::DisplayRole);
        });
    }
    const int widths[] = {2800, 2800, 1000, 1000};
    for (int i = 0; i < 4; ++i)
        trap.run(144 + 2 * i, [&] { ListView2->setColumnWidth(i, px(widths[i])); });

    trap.run(152, [&] {
        Text1->setText(settings.GetSetting(QStringLiteral("Text1"), QStringLiteral("Verrand")));
    });
    mTermSets->LoadTermList(trap);
    restoreOptions(trap);

    bool available = true;
    trap.run(188,
             [&] { available = DatabaseProviderAvailable(*mEnv.prompts, mEnv.providerProbe); });
    return available;
}

// Steps 170 to 186: option buttons and check boxes. Setting a control runs its
// handler as a user's change would, so each restored value is written back.
void Form1::restoreOptions(Trap &trap)
{
    struct OptionStep
    {
        int step;
        const char *name;
        QRadioButton *button;
        bool fallback;
    };
    const OptionStep options[] = {{170, "Option1", Option1, false},
                                  {172, "Option2", Option2, true},
                                  {174, "Option3", Option3, true},
                                  {176, "Option4", Option4, false}};
    for (const OptionStep &o : options) {
        trap.run(o.step, [&] {
            const QString name = QString::fromLatin1(o.name);
            const bool value = textToBoolean(mEnv.settings->GetSetting(name, o.fallback ? 1 : 0));
            if (value) {
                o.button->setChecked(true);
            } else if (o.button->isChecked()) {
                // Clearing a selected button of an exclusive pair leaves neither selected.
                o.button->setAutoExclusive(false);
                o.button->setChecked(false);
                o.button->setAutoExclusive(true);
            }
        });
    }
    const char *fallbacks[] = {"0", "0", "0", "1", "0"};
    for (int n = 1; n <= 5; ++n) {
        trap.run(176 + 2 * n, [&] {
            const QString name = QStringLiteral("Check") + QString::number(n);
            const short value = textToInteger(
                mEnv.settings->GetSetting(name, QString::fromLatin1(fallbacks[n - 1])));
            if (value < 0 || value > 2)
                throw RuntimeError(QStringLiteral("Invalid property value"), 380);
            QCheckBox *box = checkBox(n);
            box->setTristate(value == 2);
            box->setCheckState(value == 0   ? Qt::Unchecked
                               : value == 1 ? Qt::Checked
                                            : Qt::PartiallyChecked);
        });
    }
}

void Form1::applySkin()
{
    const QString skin = mEnv.programFolder + QStringLiteral("/x/o.cjs");
    if (!QFileInfo(skin).isFile())
        return;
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
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

// ---- pointer ----------------------------------------------------------------

void Form1::setPointerShape(PointerShape shape)
{
    mPointer = shape;
    switch (shape) {
    case PointerShape::Default:
        setCursor(Qt::ArrowCursor);
        break;
    case PointerShape::Busy:
        setCursor(Qt::WaitCursor);
        break;
    case PointerShape::Custom:
        setCursor(mHandCursor ? *mHandCursor : QCursor(Qt::ArrowCursor));
        break;
    }
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        auto *widget = static_cast<QWidget *>(watched);
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (watched == PushButton7) {
            // The stop button shows the hand even during a long operation.
            setPointerShape(PointerShape::Custom);
        } else if (qobject_cast<QPushButton *>(widget)) {
            if (mPointer != PointerShape::Busy)
                setPointerShape(PointerShape::Custom);
        } else if (widget == ListView2 || widget == ListView2->viewport() || !widget->childAt(at)) {
            // The background of the window or a frame: a move that a child
            // control passed on to its parent is not over the background.
            if (mPointer != PointerShape::Busy)
                setPointerShape(PointerShape::Default);
        }
    } else if (event->type() == QEvent::FocusIn && watched == Combo1) {
        Combo1_GotFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Form_Unload: closing the window ends the program at once. Every setting
    // was written when its control changed, so nothing is saved here.
    // A search still going is dropped without waiting for the file it is in.
    mSearch->abandon();
    event->accept();
    QCoreApplication::quit();
}

bool Form1::backgroundWorkRunning() const
{
    return SearchController::workersRunning() > 0 || mFileListPanel->isCollecting()
           || mOutputs->runningJobs() > 0;
}

// ---- results list -----------------------------------------------------------

void Form1::PushButton2_Click()
{
    Trap trap(location("PushButton2_Click"),
              [this](const Failure &f) { reportFailure(f, applicationErrorTitle()); });
    trap.run(100, [&] { mResults->clear(); });
}

// ---- option controls --------------------------------------------------------

void Form1::Check_Click(int number)
{
    QCheckBox *box = checkBox(number);
    // A greyed box that the user clicks becomes an ordinary two-state box.
    if (box->isTristate() && box->checkState() != Qt::PartiallyChecked)
        box->setTristate(false);
    const int value = box->checkState() == Qt::Checked            ? 1
                      : box->checkState() == Qt::PartiallyChecked ? 2
                                                                  : 0;
    mEnv.settings->SaveSetting(QStringLiteral("Check") + QString::number(number),
                               QString::number(value));
}

void Form1::saveOptionPair(const QString &first, QRadioButton *a, const QString &second,
                           QRadioButton *b)
{
    mEnv.settings->SaveSetting(first, booleanToText(a->isChecked()));
    mEnv.settings->SaveSetting(second, booleanToText(b->isChecked()));
}

void Form1::Option1_Click()
{
    saveOptionPair(QStringLiteral("Option1"), Option1, QStringLiteral("Option2"), Option2);
}

void Form1::Option2_Click()
{
    Option1_Click();
}

void Form1::Option3_Click()
{
    saveOptionPair(QStringLiteral("Option3"), Option3, QStringLiteral("Option4"), Option4);
}

void Form1::Option4_Click()
{
    Option3_Click();
}

void Form1::Text1_Change()
{
    mEnv.settings->SaveSetting(QStringLiteral("Text1"), Text1->text());
    Option3->setChecked(true);
}

void Form1::Combo1_GotFocus()
{
    Option4->setChecked(true);
}

// ---- help buttons -----------------------------------------------------------

void Form1::showHelp(const QString &procedure, const QString &text)
{
    Trap trap(locationText(QStringLiteral("Form1"), procedure),
              [this](const Failure &f) { reportFailure(f, applicationErrorTitle()); });
    trap.run(100, [&] { mEnv.prompts->message(mApplicationTitle, text); });
}

void Form1::PushButton16_Click()
{
    showHelp(QStringLiteral("PushButton16_Click"),
             QStringLiteral("Check this to search the tables in your Access file.\r\n\r\n"
                            "This is the most common use for this software."));
}

void Form1::PushButton18_Click()
{
    showHelp(QStringLiteral("PushButton18_Click"),
             QStringLiteral("A table is real data, a query is a filtered view of this real data."));
}

void Form1::PushButton19_Click()
{
    showHelp(QStringLiteral("PushButton19_Click"),
             QStringLiteral("All queries have underlying SQL commands/code that make the query "
                            "possible.\r\n\r\nUse this feature to search this SQL code.\r\n\r\n"
                            "For example, you can use the search word \"select\"."));
}

void Form1::PushButton20_Click()
{
    showHelp(QStringLiteral("PushButton20_Click"),
             QStringLiteral("This will search the data in the hidden tables that you don't "
                            "normally see."));
}

void Form1::PushButton21_Click()
{
    showHelp(QStringLiteral("PushButton21_Click"),
             QStringLiteral("Advanced users can write VBA code to do such things are batch "
                            "manipulations to their database.\r\rTo open this code window, press "
                            "Alt+F11 inside your Access database."));
}

void Form1::PushButton22_Click()
{
    showHelp(QStringLiteral("PushButton22_Click"),
             QStringLiteral("If you need additional searches added to this software please "
                            "email ") +
                 product::supportEmail() + QLatin1Char('.'));
}

void Form1::PushButton5_Click()
{
    showHelp(QStringLiteral("PushButton5_Click"),
             QStringLiteral("Make sure the MS Access file is not password protected before "
                            "using.\r\rQuestions? Please contact Team Verrand at ") +
                 product::contactPage());
}

void Form1::reportFailure(const Failure &failure, const QString &title)
{
    mEnv.prompts->reportError(failure, title);
}

} // namespace quarrow
