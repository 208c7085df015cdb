/*
 * Runs the results list's three outputs (text file, clipboard, workbook) through one helper,
 * runInBackground, which snapshots the rows, runs the work on a low-priority QThread and hands the
 * Outcome back to the UI thread. Each handler turns the wait pointer on before starting and off in
 * its done step. An exception thrown by the work is caught on the worker and reported with the
 * handler's name and a fixed step number. mThreads holds the threads started whose finished slot
 * has not yet run.
 */
#include "resultsoutputs.h"

#include "failure.h"
#include "output/clipboardtext.h"
#include "output/resultstext.h"
#include "output/resultsworkbook.h"
#include "prompts.h"
#include "resultsmodel.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace quarrow {

ResultsOutputs::ResultsOutputs(Environment environment, QObject *parent)
    : QObject(parent), mEnv(std::move(environment))
{
}

ResultsOutputs::~ResultsOutputs()
{
    // Closing the window ends the program at once, so nobody waits for a
    // running output: its thread owns everything it touches and is left to
    // end by itself or with the process. A finished one is tidied up.
    for (QThread *thread : mThreads) {
        // A thread whose run has ended but whose queued finished slot has not yet run is still
        // listed; that slot is dropped with this object, so this delete is its only cleanup.
        if (thread->isFinished())
            delete thread;
    }
}

void ResultsOutputs::report(const char *procedure, int step, const QString &description)
{
    // The location is "Form1" plus the handler's name; each handler passes its own fixed step
    // number.
    mEnv.prompts->reportError(
        Failure{locationText(QStringLiteral("Form1"), QString::fromLatin1(procedure)), step,
                description},
        applicationErrorTitle());
}

QString ResultsOutputs::tempFolder() const
{
    // An empty setting is resolved on every call, so the system's temporary folder is the one
    // current at export time.
    return mEnv.tempFolder.isEmpty() ? QDir::tempPath() : mEnv.tempFolder;
}

void ResultsOutputs::runInBackground(std::function<void(const HitRows &, Outcome &)> work,
                                     std::function<void(const Outcome &)> done)
{
    // Counted up before the thread starts and down in the finished slot just before done runs, so
    // runningJobs() inside done already excludes this job.
    ++mPending;
    auto outcome = std::make_shared<Outcome>();
    // Taken on the UI thread at start, so rows added or cleared later never reach this job; the
    // shared pointer keeps the snapshot's blocks alive.
    std::shared_ptr<const HitStore> rows = mEnv.results->rows().snapshot();
    // The outcome and the snapshot are held by shared pointers, so they live until both the worker
    // and the finished slot have let go of them.
    QThread *thread = QThread::create([outcome, rows, work = std::move(work)]() mutable {
        try {
            work(*rows, *outcome);
        } catch (...) {
            // Any exception, of any type, becomes failed plus a description, so nothing escapes
            // the thread and done always runs.
            outcome->failed = true;
            outcome->failure = describeCurrentException();
        }
        // A list cleared meanwhile goes back to the system now.
        rows.reset();
        returnFreedMemory();
    });
    mThreads.push_back(thread);
    // The receiver context is this object on the UI thread, so the slot is queued there; if this
    // object is destroyed first, the slot never runs.
    connect(thread, &QThread::finished, this, [this, thread, outcome, done = std::move(done)] {
        // The thread was pushed at start and is erased only here, so find always hits it.
        mThreads.erase(std::find(mThreads.begin(), mThreads.end(), thread));
        // deleteLater because this runs inside a slot connected to the thread's own signal.
        thread->deleteLater();
        --mPending;
        // done runs before jobFinished, so listeners already see the pointer restored and
        // lastWorkbook updated.
        done(*outcome);
        Q_EMIT jobFinished();
    });
    thread->start(QThread::LowPriority);
}

void ResultsOutputs::PushButton4_Click()
{
    const QString path = mEnv.prompts->saveFileName(
        QStringLiteral("Save List"), QStringLiteral("Text Files (*.txt);;All Files (*)"));
    // An empty path means the dialog was cancelled; the empty-list check comes after it, so the
    // user is asked even when nothing will be written.
    if (path.isEmpty() || mEnv.results->rows().empty())
        return;
    mEnv.setBusy(true);
    // Only an exception from the writer matters here; the Outcome is left untouched.
    runInBackground(
        [path](const HitRows &rows, Outcome &) { WriteResultsTextFile(rows, path); },
        [this](const Outcome &outcome) {
            if (outcome.failed)
                report("PushButton4_Click", 106, outcome.failure);
            mEnv.setBusy(false);
        });
}

void ResultsOutputs::PushButton8_Click()
{
    auto confirm = [this] {
        mEnv.prompts->message(
            mEnv.title(),
            QStringLiteral("Results have been copied to the clipboard.\r\rClick a text area where "
                           "you normally type and press Ctrl+V to paste the clipboard."));
    };
    // With no rows the clipboard is left alone, but the same confirmation is still shown.
    if (mEnv.results->rows().empty()) {
        confirm();
        return;
    }
    mEnv.setBusy(true);
    runInBackground(
        [](const HitRows &rows, Outcome &outcome) { outcome.text = BuildClipboardText(rows); },
        [this, confirm](const Outcome &outcome) {
            if (outcome.failed) {
                report("PushButton8_Click", 100, outcome.failure);
            } else {
                // Qt keeps serving the text to other programs (X11 selection
                // owner) for as long as the program runs.
                QClipboard *clipboard = QGuiApplication::clipboard();
                // The old contents are dropped before the new text is set.
                clipboard->clear();
                clipboard->setText(outcome.text);
            }
            mEnv.setBusy(false);
            // Shown after the error report as well, since confirm runs on both branches.
            confirm();
        });
}

bool ResultsOutputs::SaveResultsAsExcelFileIsExcelInstalled()
{
    if (!mEnv.spreadsheetProgram().isEmpty())
        return true;
    mEnv.prompts->message(mEnv.title(),
                          QStringLiteral("Excel is not installed on this computer. You need to "
                                         "have it installed to use this software without error."));
    return false;
}

void ResultsOutputs::PushButton13_Click()
{
    if (mEnv.results->rows().empty())
        return;
    // When no program is named, the check shows its own message and this one follows it, two in a
    // row.
    if (!SaveResultsAsExcelFileIsExcelInstalled()) {
        mEnv.prompts->message(mEnv.title(),
                              QStringLiteral("Excel is not installed on this computer. You need to "
                                             "have it installed to use this feature."));
        return;
    }
    mEnv.setBusy(true);
    // The folder is resolved on the UI thread before the job starts, not inside the worker.
    const QString folder = tempFolder();
    runInBackground(
        [folder](const HitRows &rows, Outcome &outcome) {
            // The file exists from here on, so if writing fails it is removed before the exception
            // is rethrown for runInBackground to record.
            const QString path = createWorkbookFile(folder);
            try {
                WriteResultsWorkbook(rows, path, folder);
            } catch (...) {
                QFile::remove(path);
                throw;
            }
            // On success the workbook's path travels back to the UI thread in the text field.
            outcome.text = path;
        },
        [this](const Outcome &outcome) {
            if (outcome.failed) {
                report("PushButton13_Click", 108, outcome.failure);
            } else {
                // Set only on success, so a failed export keeps the previous workbook's path.
                mLastWorkbook = outcome.text;
                mEnv.prompts->openUrl(QUrl::fromLocalFile(outcome.text));
            }
            mEnv.setBusy(false);
        });
}

} // namespace quarrow
