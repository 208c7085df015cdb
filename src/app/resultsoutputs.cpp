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
#include <QTimer>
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
        if (thread->isFinished())
            delete thread;
    }
}

void ResultsOutputs::report(const char *procedure, int step, const QString &description)
{
    mEnv.prompts->reportError(
        Failure{locationText(QStringLiteral("Form1"), QString::fromLatin1(procedure)), step,
                description},
        applicationErrorTitle());
}

QString ResultsOutputs::tempFolder() const
{
    return mEnv.tempFolder.isEmpty() ? QDir::tempPath() : mEnv.tempFolder;
}

struct ResultsOutputs::Snapshot
{
    Rows rows;
    size_t total = 0;
    std::function<void(const Rows &, Outcome &)> work;
    std::function<void(const Outcome &)> done;
};

void ResultsOutputs::runInBackground(std::function<void(const Rows &, Outcome &)> work,
                                     std::function<void(const Outcome &)> done)
{
    ++mPending;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->total = mEnv.results->rows().size();
    snapshot->rows.reserve(snapshot->total);
    snapshot->work = std::move(work);
    snapshot->done = std::move(done);
    copySlice(snapshot);
}

void ResultsOutputs::copySlice(const std::shared_ptr<Snapshot> &snapshot)
{
    // About 20 ms of copying.
    constexpr size_t kSliceRows = 100000;
    const ResultsModel::Rows &source = mEnv.results->rows();
    const size_t limit = std::min(snapshot->total, source.size());
    const size_t from = snapshot->rows.size();
    if (from < limit) {
        const size_t end = std::min(from + kSliceRows, limit);
        snapshot->rows.insert(snapshot->rows.end(), source.begin() + from, source.begin() + end);
    }
    if (snapshot->rows.size() < limit)
        QTimer::singleShot(0, this, [this, snapshot] { copySlice(snapshot); });
    else
        startThread(snapshot);
}

void ResultsOutputs::startThread(const std::shared_ptr<Snapshot> &snapshot)
{
    auto outcome = std::make_shared<Outcome>();
    QThread *thread = QThread::create([outcome, snapshot]() mutable {
        try {
            snapshot->work(snapshot->rows, *outcome);
        } catch (...) {
            outcome->failed = true;
            outcome->failure = describeCurrentException();
        }
        // The copy goes here rather than on the UI thread: freeing a million
        // rows takes a while.
        Rows().swap(snapshot->rows);
    });
    mThreads.push_back(thread);
    connect(thread, &QThread::finished, this, [this, thread, outcome, snapshot] {
        mThreads.erase(std::find(mThreads.begin(), mThreads.end(), thread));
        thread->deleteLater();
        --mPending;
        snapshot->done(*outcome);
        Q_EMIT jobFinished();
    });
    thread->start(QThread::LowPriority);
}

void ResultsOutputs::PushButton4_Click()
{
    const QString path = mEnv.prompts->saveFileName(
        QStringLiteral("Save List"), QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (path.isEmpty() || mEnv.results->rows().empty())
        return;
    mEnv.setBusy(true);
    runInBackground(
        [path](const Rows &rows, Outcome &) { WriteResultsTextFile(rows, path); },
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
    if (mEnv.results->rows().empty()) {
        confirm();
        return;
    }
    mEnv.setBusy(true);
    runInBackground(
        [](const Rows &rows, Outcome &outcome) { outcome.text = BuildClipboardText(rows); },
        [this, confirm](const Outcome &outcome) {
            if (outcome.failed) {
                report("PushButton8_Click", 100, outcome.failure);
            } else {
                // Qt keeps serving the text to other programs (X11 selection
                // owner) for as long as the program runs.
                QClipboard *clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(outcome.text);
            }
            mEnv.setBusy(false);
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
    if (!SaveResultsAsExcelFileIsExcelInstalled()) {
        mEnv.prompts->message(mEnv.title(),
                              QStringLiteral("Excel is not installed on this computer. You need to "
                                             "have it installed to use this feature."));
        return;
    }
    mEnv.setBusy(true);
    const QString folder = tempFolder();
    runInBackground(
        [folder](const Rows &rows, Outcome &outcome) {
            const QString path = createWorkbookFile(folder);
            try {
                WriteResultsWorkbook(rows, path, folder);
            } catch (...) {
                QFile::remove(path);
                throw;
            }
            outcome.text = path;
        },
        [this](const Outcome &outcome) {
            if (outcome.failed) {
                report("PushButton13_Click", 108, outcome.failure);
            } else {
                mLastWorkbook = outcome.text;
                mEnv.prompts->openUrl(QUrl::fromLocalFile(outcome.text));
            }
            mEnv.setBusy(false);
        });
}

} // namespace quarrow
