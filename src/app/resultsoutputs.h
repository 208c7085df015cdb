#pragma once

#include "output/hitrows.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace quarrow {

class ResultsModel;
class UserPrompts;

// The three outputs of the results list: a text file ("Save Results As Text
// File"), the clipboard ("Copy Results To Clipboard") and a spreadsheet
// ("Save Results As Excel File"). Each takes a snapshot of the rows when it
// starts (HitStore::snapshot: shared blocks, a few milliseconds for millions
// of rows), does the heavy work on a thread of its own so that the window
// stays responsive however many rows there are, and finishes on the UI thread
// (clipboard, messages, opening the workbook). Failures are shown through
// the standard error report of the handler. The model and prompts are the
// window's and outlive this object. Destroying it does not wait for running
// work (closing the window ends the program at once); that work owns what it
// touches and ends by itself, its last step on the UI thread left out.
// UI thread only.
class ResultsOutputs : public QObject
{
    Q_OBJECT

public:
    struct Environment
    {
        ResultsModel *results = nullptr;
        UserPrompts *prompts = nullptr;
        // The caption of plain message boxes.
        std::function<QString()> title;
        // Shows (true) or takes back (false) the window's wait pointer.
        std::function<void(bool)> setBusy;
        // Names the desktop's default program for .xlsx files (empty: none).
        std::function<QString()> spreadsheetProgram;
        // Where workbooks and their spool files go; empty: the user's
        // temporary folder at the time of the export.
        QString tempFolder;
    };

    explicit ResultsOutputs(Environment environment, QObject *parent = nullptr);
    ~ResultsOutputs() override;

    // Asks for a file name ("Save List") and writes every row to it as text,
    // replacing an existing file. Cancel or an empty list writes nothing.
    void PushButton4_Click();
    // Puts the ticked rows on the clipboard as padded text, then says how to
    // paste. An empty list leaves the clipboard as it was.
    void PushButton8_Click();
    // Writes every row into a new workbook in the temporary folder and opens
    // it with the desktop's spreadsheet program. Without rows nothing happens;
    // without a spreadsheet program two messages say so.
    void PushButton13_Click();
    // Whether the desktop names a spreadsheet program; says so when it does not.
    bool SaveResultsAsExcelFileIsExcelInstalled();

    // Outputs started and not yet finished.
    int runningJobs() const { return mPending; }
    // The workbook of the last finished export (empty before the first).
    const QString &lastWorkbook() const { return mLastWorkbook; }

Q_SIGNALS:
    // A job's last step has run on the UI thread.
    void jobFinished();

private:
    struct Outcome
    {
        bool failed = false;
        QString failure;
        QString text;
    };
    // Takes a snapshot of the list's rows, runs `work` over it on a thread of
    // its own, then `done` on the UI thread with what it produced (or the
    // description of what it threw).
    void runInBackground(std::function<void(const HitRows &, Outcome &)> work,
                         std::function<void(const Outcome &)> done);
    void report(const char *procedure, int step, const QString &description);
    QString tempFolder() const;

    Environment mEnv;
    std::vector<QThread *> mThreads;
    int mPending = 0;
    QString mLastWorkbook;
};

} // namespace quarrow
