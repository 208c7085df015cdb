#pragma once

#include "search/searchcontroller.h"
#include "searchoptioncontrols.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QPushButton;

namespace quarrow {

class FileListModel;
class PasswordKeeper;
class ResultsModel;
class TermMatcher;
class TextProgressBar;
class Trap;
class UserPrompts;

// The window's side of a search run: PushButton7 starts and stops it,
// ProgressBar1 shows the file being searched, the results list receives the
// hit rows, failures become standard error reports, and the window's pointer
// is busy while the run goes. A protected file that no password given in
// this program's life opens brings up the password box at its turn. The run
// itself is a SearchController's. UI thread only.
class SearchPanel : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        QPushButton *button = nullptr;        // PushButton7
        TextProgressBar *progress = nullptr;  // ProgressBar1
        ResultsModel *results = nullptr;      // ListView2's rows
        const FileListModel *files = nullptr; // ListView1's entries
        SearchOptionControls options;
        UserPrompts *prompts = nullptr;
        std::function<void(bool busy)> setBusy;    // the window's pointer
        std::function<QString()> applicationTitle; // caption of plain messages
    };

    SearchPanel(Controls controls, QObject *parent = nullptr);

    // Starts a run, or asks the running one to stop: the file being searched
    // is finished, no later one is started.
    void PushButton7_Click();

    // Enter in the search-term box (Text1): starts a run exactly as a click
    // on PushButton7 would while it reads "Start Searching"; while it reads
    // "Stop Searching" (a run goes) Enter does nothing: only the button stops.
    void Text1_Enter();

    // The window closes: the run is dropped at once, without waiting, and
    // the passwords given are wiped.
    void abandon();

    SearchController &controller() { return mController; }

private:
    void start(Trap &trap);
    void showIdle(Trap &trap, int firstStep);
    void fileStarted(quint64 run, int index, int count, const QString &path);
    void optionsTaken(const SearchOptions &options);
    void finished(bool stopped);
    void report(const Failure &failure);

    Controls mControls;
    SearchController mController;
    // The passwords the user gave, for the program's life; wiped with it.
    std::shared_ptr<PasswordKeeper> mPasswords;
    std::shared_ptr<const TermMatcher> mMatcher;
    QStringList mMatcherTerms;
};

} // namespace quarrow
