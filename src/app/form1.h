#pragma once

#include "providercheck.h"

#include <QCursor>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace quarrow {

class FileListModel;
class FileListPanel;
class HelpButtons;
class OptionSettings;
class ResultsModel;
class ResultsOutputs;
class ResultsView;
class SearchPanel;
class TermSets;
class SettingsStore;
class TextProgressBar;
class Trap;
class UserPrompts;

// What the window needs from outside; tests hand in their own.
struct Form1Environment
{
    SettingsStore *settings = nullptr;
    UserPrompts *prompts = nullptr;
    // The folder of the optional files (HAND-M.CUR, x/o.cjs, Samples/).
    QString programFolder;
    ProviderProbe providerProbe;
};

// The main window: lays out every control and wires it to its handler. It
// holds the start-up sequence and the pointer behaviour; each job has a class
// of its own: the search run (SearchPanel), the file list (FileListPanel), the
// term sets (TermSets), the outputs (ResultsOutputs), the option controls'
// settings (OptionSettings) and the help buttons (HelpButtons). Controls carry their form
// names as object names (PushButton7, Check4, ListView2, …). UI thread only.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    enum class PointerShape { Default = 0, Busy = 11, Custom = 99 };

    explicit Form1(Form1Environment environment, QWidget *parent = nullptr);
    ~Form1() override;

    // The start-up sequence, run once before the window is shown. Every failed
    // step is reported and start-up goes on. Returns false when the program
    // must end without showing the window (no database reader).
    bool Form_Load();

    // The window's pointer; Busy doubles as the window's busy flag.
    PointerShape pointerShape() const { return mPointer; }
    void setPointerShape(PointerShape shape);
    bool hasCustomPointerImage() const { return mHandCursor.has_value(); }

    // The caption of message boxes that give none of their own.
    const QString &applicationTitleText() const { return mApplicationTitle; }

    // Whether work the window started goes on off its thread (a search, a
    // folder scan, an output): closing then ends the program without waiting.
    bool backgroundWorkRunning() const;

    FileListModel *fileList() const { return mFileList; }
    FileListPanel *fileListPanel() const { return mFileListPanel; }
    ResultsModel *results() const { return mResults; }
    SearchPanel *search() const { return mSearch; }
    TermSets *termSets() const { return mTermSets; }
    ResultsOutputs *outputs() const { return mOutputs; }
    OptionSettings *optionSettings() const { return mOptionSettings; }

    // "Clear List" under the results list.
    void PushButton2_Click();

    // Files and folders handed to the program (its command line, as a
    // desktop entry's %F gives them): added to the file list exactly as a
    // drop of them on the list adds them (FileListPanel::dropPaths), in
    // order; a relative path is taken from the current folder.
    void addGivenPaths(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createPanels();
    void connectHandlers();
    void applySkin();
    void reportFailure(const struct Failure &failure, const QString &title);

    Form1Environment mEnv;
    PointerShape mPointer = PointerShape::Default;
    std::optional<QCursor> mHandCursor;
    QString mApplicationTitle;

    QGroupBox *Frame1 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QCheckBox *Check1 = nullptr;
    QCheckBox *Check2 = nullptr;
    QCheckBox *Check3 = nullptr;
    QCheckBox *Check4 = nullptr;
    QCheckBox *Check5 = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QRadioButton *Option3 = nullptr;
    QRadioButton *Option4 = nullptr;
    QLineEdit *Text1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QTreeView *ListView1 = nullptr;
    ResultsView *ListView2 = nullptr;
    TextProgressBar *ProgressBar1 = nullptr;
    QPushButton *PushButton7 = nullptr;
    FileListModel *mFileList = nullptr;
    FileListPanel *mFileListPanel = nullptr;
    ResultsModel *mResults = nullptr;
    SearchPanel *mSearch = nullptr;
    TermSets *mTermSets = nullptr;
    OptionSettings *mOptionSettings = nullptr;
    HelpButtons *mHelp = nullptr;
    ResultsOutputs *mOutputs = nullptr;
};

} // namespace quarrow
