/*
 * Handles the file list's buttons, row dragging, Delete key and drops, and opens the files named
 * in the results. Button handlers run their steps through a Trap whose failures go to the error
 * prompt. Folder walks and drops are queued to one worker thread, whose context object is moved
 * there at construction; one thread runs queued calls one at a time, so jobs finish in the order
 * asked. The worker posts each batch of files back to the UI thread. A final queued jobDone then
 * lowers the pending counts that drive the busy pointer and collectingFinished.
 */
#include "filelistpanel.h"

#include "failure.h"
#include "filelistmodel.h"
#include "files/fileurls.h"
#include "files/folderscan.h"
#include "paths.h"
#include "prompts.h"
#include "resultsmodel.h"
#include "samplefiles.h"
#include "settingsstore.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QThread>
#include <QTreeView>

namespace quarrow {

namespace {

// The drag format that carries a list of file URLs; only drags offering it are accepted.
const char *const uriListType = "text/uri-list";

// Builds the Trap of one handler, naming the window and the procedure in the location text its
// failures carry.
Trap handlerTrap(const char *procedure, FailureSink sink)
{
    return Trap(locationText(QStringLiteral("Form1"), QString::fromLatin1(procedure)),
                std::move(sink));
}

} // namespace

FileListPanel::FileListPanel(QTreeView *listView, FileListModel *model, const ResultsModel *results,
                             SettingsStore *settings, UserPrompts *prompts, QString programFolder,
                             FileListHooks hooks, QObject *parent)
    : QObject(parent), mView(listView), mModel(model), mResults(results), mSettings(settings),
      mPrompts(prompts), mProgramFolder(std::move(programFolder)), mHooks(std::move(hooks)),
      mWorker(new QThread), mWorkerContext(new QObject)
{
    mWorker->setObjectName(QStringLiteral("FileListCollector"));
    // From here on, calls queued to the context run on mWorker. The context has no parent, so it
    // can be moved, and the destructor deletes it by hand.
    mWorkerContext->moveToThread(mWorker);
    mWorker->start();

    // Key presses go to the view itself, and mouse and drop events go to its viewport, so the
    // filter sits on both. Mouse tracking lets moves arrive even with no button held.
    mView->installEventFilter(this);
    mView->viewport()->installEventFilter(this);
    mView->viewport()->setMouseTracking(true);
    mView->setAcceptDrops(true);
    mView->viewport()->setAcceptDrops(true);
}

FileListPanel::~FileListPanel()
{
    // Set before quitting, so that collect stops before its next path and deliver reports false to
    // the folder walk. wait() then blocks until the worker's loop has ended, and only after that
    // may the context be deleted.
    mStopping = true;
    mWorker->quit();
    mWorker->wait();
    delete mWorkerContext;
    delete mWorker;
}

QString FileListPanel::title() const
{
    // Empty when the window gave no title callable.
    return mHooks.applicationTitle ? mHooks.applicationTitle() : QString();
}

void FileListPanel::reportFailure(const Failure &failure)
{
    mPrompts->reportError(failure, applicationErrorTitle());
}

// ---- adding -----------------------------------------------------------------

void FileListPanel::PushButton1_Click()
{
    Trap trap = handlerTrap("PushButton1_Click", [this](const Failure &f) { reportFailure(f); });
    QStringList chosen;
    trap.run(100, [&] {
        chosen = mPrompts->openFileNames(
            QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"),
            QStringLiteral("MS Access Files (*.mdb *.accdb)"));
    });
    // A cancelled dialog gives an empty list and adds nothing.
    if (chosen.isEmpty())
        return;
    trap.run(102, [&] {
        // A single chosen file is added exactly as the dialog returned it.
        if (chosen.size() == 1) {
            mModel->append(chosen);
            return;
        }
        // Several files come as one folder and names: folder + "/" + name.
        QStringList paths;
        for (const QString &path : std::as_const(chosen)) {
            const QFileInfo info(path);
            paths.append(NormalizeBackslashes(info.path() + QLatin1Char('/') + info.fileName()));
        }
        mModel->append(paths);
    });
}

void FileListPanel::PushButton6_Click()
{
    Trap trap = handlerTrap("PushButton6_Click", [this](const Failure &f) { reportFailure(f); });
    QString last;
    // The browser opens at the folder recorded under LastFolderDot, or with no start folder when
    // none is recorded.
    trap.run(100,
             [&] { last = mSettings->GetSetting(QStringLiteral("LastFolderDot"), QString()); });
    QString folder;
    trap.run(102, [&] {
        folder = mPrompts->existingFolder(QStringLiteral("Please select folder:"), last);
    });
    // Cancelling the browser leaves the pointer as it was.
    if (folder.isEmpty())
        return;
    // The busy pointer is set before the job is queued. The matching setBusy(false) comes in
    // jobDone once this scan's count reaches zero.
    trap.run(104, [&] { mHooks.setBusy(true); });
    trap.run(106, [&] { runOnWorker({folder}, true); });
}

void FileListPanel::dropPaths(const QStringList &paths)
{
    // An empty drop queues nothing, so the pending counts and collectingFinished are untouched.
    if (!paths.isEmpty())
        runOnWorker(paths, false);
}

void FileListPanel::runOnWorker(QStringList paths, bool folderButton)
{
    // Both counts rise on the UI thread before the job is posted and fall only in jobDone, also on
    // the UI thread, so they need no lock.
    ++mPendingJobs;
    if (folderButton)
        ++mPendingScans;
    QMetaObject::invokeMethod(
        mWorkerContext,
        [this, paths = std::move(paths), folderButton] {
            collect(paths, folderButton);
            // Posted after every delivery of this job from the same thread, so on the UI thread
            // jobDone runs after all of them.
            QMetaObject::invokeMethod(
                this, [this, folderButton] { jobDone(folderButton); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// On the worker thread: everything found goes to the list through queued
// calls, which the UI thread runs in the order they were posted.
void FileListPanel::collect(const QStringList &paths, bool folderButton)
{
    // Each batch is posted for the UI thread to append, since the model belongs to that thread.
    // The return value turns false once stopping has been asked.
    auto deliver = [this](const QStringList &files) {
        QMetaObject::invokeMethod(
            this, [this, files] { mModel->append(files); }, Qt::QueuedConnection);
        return !mStopping.load();
    };
    // Loose dropped files are gathered into one batch, but only up to the next folder. Dropping
    // a.mdb, Dir and b.mdb gives [a.mdb], then Dir's files, then [b.mdb], which keeps the order of
    // the drop.
    QStringList droppedFiles;
    for (const QString &path : paths) {
        if (mStopping)
            return;
        if (folderButton) {
            collectFolderFiles(path, FolderFiles::AccessFiles, deliver);
            continue;
        }
        const int attributes = fileAttributes(path);
        // A path whose attributes have 16 set is walked as a folder. When the attributes could not
        // be read (-1), the path is added as a file.
        if (attributes != -1 && (attributes & 16)) {
            if (!droppedFiles.isEmpty())
                deliver(std::exchange(droppedFiles, {}));
            collectFolderFiles(path, FolderFiles::AnyFile, deliver);
        } else {
            // A dropped file is added as it is, without any test.
            droppedFiles.append(path);
        }
    }
    if (!droppedFiles.isEmpty())
        deliver(droppedFiles);
}

void FileListPanel::jobDone(bool folderButton)
{
    // Only folder-button jobs hold the busy pointer: with two scans queued, the pointer stays busy
    // until the second one ends.
    if (folderButton && --mPendingScans == 0)
        mHooks.setBusy(false);
    // collectingFinished fires once, when the last job of any kind ends, not after each job.
    if (--mPendingJobs == 0)
        Q_EMIT collectingFinished();
}

// ---- removing ---------------------------------------------------------------

void FileListPanel::removeSelected()
{
    // Nothing is removed while the window shows the busy pointer, for instance during a folder
    // scan.
    if (mHooks.isBusy())
        return;
    const QModelIndexList selected = mView->selectionModel()->selectedRows();
    // Only the first selected row is removed.
    if (mModel->rowCount() > 0 && !selected.isEmpty())
        mModel->removeAt(selected.first().row());
}

void FileListPanel::PushButton9_Click()
{
    Trap trap = handlerTrap("PushButton9_Click", [this](const Failure &f) { reportFailure(f); });
    trap.run(100, [&] {
        // Clearing is refused without a message while the window is busy.
        if (!mHooks.isBusy())
            mModel->clear();
    });
}

// ---- sample files -----------------------------------------------------------

void FileListPanel::PushButton10_Click()
{
    Trap trap = handlerTrap("PushButton10_Click", [this](const Failure &f) { reportFailure(f); });
    trap.run(100, [&] {
        // The listed paths are passed in so that samples already in the list are not added twice.
        mModel->append(LoadSampleFiles(*mSettings, mModel->paths()));
        const bool show = mPrompts->question(
            title(), QStringLiteral("Would you like this software to open the folder where these "
                                    "sample files are stored (so that you can view them before "
                                    "working with them)?"));
        if (show)
            openPath(mProgramFolder + QStringLiteral("/Samples/"));
    });
    // Fills the search box with an example term that suits the samples.
    trap.run(102, [&] { mHooks.setSearchTerm(QStringLiteral("john")); });
}

// ---- opening the files of the results ---------------------------------------

void FileListPanel::openPath(const QString &path)
{
    // The path goes out as a local file URL.
    mPrompts->openUrl(localFileUrl(path));
}

void FileListPanel::PushButton3_Click()
{
    Trap trap = handlerTrap("PushButton3_Click", [this](const Failure &f) { reportFailure(f); });
    trap.run(100, [&] {
        const auto &rows = mResults->rows();
        const int row = mHooks.selectedResult ? mHooks.selectedResult() : -1;
        // No results, no selection (-1) or a row past the end of the results opens nothing.
        if (rows.empty() || row < 0 || row >= static_cast<int>(rows.size()))
            return;
        openPath(rows.file(static_cast<size_t>(row)));
    });
}

void FileListPanel::PushButton11_Click()
{
    Trap trap = handlerTrap("PushButton11_Click", [this](const Failure &f) { reportFailure(f); });
    // Without results a message is shown and the busy pointer is never set.
    if (mResults->rows().empty()) {
        trap.run(100, [&] { mPrompts->message(title(), QStringLiteral("Nothing to open.")); });
        return;
    }
    trap.run(102, [&] { mHooks.setBusy(true); });
    QStringList distinct;
    trap.run(104, [&] { distinct = mResults->rows().distinctFiles(); });
    for (const QString &path : std::as_const(distinct)) {
        // Files that no longer exist are skipped without a message.
        if (trap.test(106, [&] { return PathExists(path); }))
            trap.run(108, [&] { openPath(path); });
    }
    // The busy pointer ends after the last open request has been handed over.
    trap.run(110, [&] { mHooks.setBusy(false); });
}

// ---- the list's own mouse, keyboard and drop handling ------------------------

bool FileListPanel::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *viewport = mView->viewport();
    if (watched == mView && event->type() == QEvent::KeyPress) {
        // Delete is consumed here; every other key goes on to the view.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            removeSelected();
            return true;
        }
        return false;
    }
    if (watched != viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // A double-click anywhere in the viewport removes the selected row, and the event goes no
        // further.
        removeSelected();
        return true;
    case QEvent::MouseButtonPress: {
        // A press starts a possible drag: the row under the pointer is remembered, and drag.ico
        // from the program folder becomes the pointer when that file loads.
        mButtonHeld = true;
        const QModelIndex at =
            mView->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (at.isValid()) {
            // The entry clicked becomes the dragged entry.
            mDraggedRow = at.row();
            const QPixmap image(mProgramFolder + QStringLiteral("/drag.ico"));
            if (!image.isNull())
                viewport->setCursor(QCursor(image));
        }
        // Not consumed, so the view still selects the pressed row.
        return false;
    }
    case QEvent::MouseButtonRelease:
        // Release ends the reordering and takes back the viewport's own pointer.
        mButtonHeld = false;
        viewport->unsetCursor();
        return false;
    case QEvent::MouseMove:
        rowMouseMove(*static_cast<QMouseEvent *>(event));
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Checked on enter and on every move; an ignored drag shows the no-drop pointer.
        if (drag->mimeData()->hasFormat(QLatin1String(uriListType)))
            drag->acceptProposedAction();
        else
            drag->ignore(); // not a list of files: no drop here
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!drop->mimeData()->hasFormat(QLatin1String(uriListType))) {
            drop->ignore();
            return true;
        }
        // Only local files from the URL list are kept. Adding and walking them happen later, on
        // the worker.
        dropPaths(localPathsFromUriList(drop->mimeData()->data(QLatin1String(uriListType))));
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

// Dragging a row with the button held swaps it with the row under the
// pointer, so that the dragged path follows the pointer one swap at a time.
void FileListPanel::rowMouseMove(const QMouseEvent &event)
{
    // While the window is not busy, each move sets the pointer back to the default arrow.
    if (!mHooks.isBusy())
        mHooks.setBusy(false);
    if (!mButtonHeld)
        return;
    const QPoint at = event.position().toPoint();
    const int under = mView->indexAt(at).row();
    const QStringList &paths = mModel->paths();
    // Nothing moves when the pointer is over no row, when no row was pressed, or when the row
    // under it has the same text as the dragged row. That last case covers the dragged row itself
    // and duplicates.
    if (under < 0 || mDraggedRow < 0 || mDraggedRow >= paths.size() ||
        paths.at(under) == paths.at(mDraggedRow))
        return;
    // Only the texts swap, so the selection is moved by hand to follow the dragged path.
    mModel->swapPaths(mDraggedRow, under);
    const QModelIndex underIndex = mModel->index(under);
    mView->selectionModel()->setCurrentIndex(underIndex, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    // The next move continues from here. Dragging row 2 down over rows 3 and 4 swaps 2 with 3,
    // then 3 with 4, so the path ends at row 4 and the rows it passed each move up one.
    mDraggedRow = under;
    // Near the top edge the row above comes into view, near the bottom edge
    // the row below; in the middle third nothing scrolls.
    const int third = mView->viewport()->height() / 3;
    if (at.y() < third && under > 0)
        mView->scrollTo(mModel->index(under - 1));
    else if (at.y() > 2 * third && under + 1 < mModel->rowCount())
        mView->scrollTo(mModel->index(under + 1));
}

} // namespace quarrow
