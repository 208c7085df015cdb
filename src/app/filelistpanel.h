#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QMouseEvent;
class QThread;
class QTreeView;

namespace quarrow {

class FileListModel;
class ResultsModel;
struct Failure;
class SettingsStore;
class UserPrompts;

// What the file list needs from its window, as callables so that tests can
// stand in for it.
struct FileListHooks
{
    // The window shows the busy pointer (the window's busy flag).
    std::function<bool()> isBusy;
    // true: show the busy pointer; false: back to the default arrow.
    std::function<void(bool busy)> setBusy;
    // The caption of message boxes that give none of their own.
    std::function<QString()> applicationTitle;
    // Puts a text into the search-term box.
    std::function<void(const QString &term)> setSearchTerm;
    // The selected row of the results list, or -1.
    std::function<int()> selectedResult;
};

// The file list panel: the list of database files to search (ListView1 over
// a FileListModel) and every way of filling, reordering and pruning it, the
// sample files, and opening the files named in the results list.
//
// Adding through the dialog, the folder browser and drops never tests the
// busy flag; removing and clearing do nothing while the window is busy.
// Folders (the folder button and dropped folders) are walked on a worker
// thread of the panel's own; their files reach the list folder by folder in
// level order. All additions that go through the worker (folder scans and
// whole drops) are done one after the other in the order asked, so rows keep
// the order of the requests. The folder button keeps the window busy until
// its scan has ended.
//
// The panel does not own the view, the models, the settings or the prompts;
// they must outlive it. Its destructor stops a running walk and waits for
// the worker. UI thread only.
class FileListPanel : public QObject
{
    Q_OBJECT

public:
    FileListPanel(QTreeView *listView, FileListModel *model, const ResultsModel *results,
                  SettingsStore *settings, UserPrompts *prompts, QString programFolder,
                  FileListHooks hooks, QObject *parent = nullptr);
    ~FileListPanel() override;

    // "Add MDB / ACCDB File(s)": the open dialog; one path added as returned,
    // several as folder + "/" + name through NormalizeBackslashes.
    void PushButton1_Click();
    // "Add All Access File(s) In Folder": the folder browser opening at
    // "LastFolderDot", then every Access file of the folder tree.
    void PushButton6_Click();
    // "Clear List": removes every row unless the window is busy.
    void PushButton9_Click();
    // "Load Sample/Example Files": the recorded samples not yet listed, the
    // question about showing their folder, and the example term "john".
    void PushButton10_Click();
    // "Open Selected File": the File of the selected results row, untested.
    void PushButton3_Click();
    // "Open All Files": each distinct existing File of the results once, in
    // the order of first appearance; "Nothing to open." for no results.
    void PushButton11_Click();

    // Double-click or Delete: removes the selected row unless the window is busy.
    void removeSelected();
    // A drop of these paths: files added as they are, folders walked with
    // every file found (no extension test). Done on the worker, in order.
    void dropPaths(const QStringList &paths);

    // Whether the worker has additions still to deliver.
    bool isCollecting() const { return mPendingJobs > 0; }

Q_SIGNALS:
    // The worker has delivered everything asked of it so far.
    void collectingFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runOnWorker(QStringList paths, bool folderButton);
    void collect(const QStringList &paths, bool folderButton);
    void jobDone(bool folderButton);
    void openPath(const QString &path);
    void reportFailure(const Failure &failure);
    void rowMouseMove(const QMouseEvent &event);
    QString title() const;

    QTreeView *mView;
    FileListModel *mModel;
    const ResultsModel *mResults;
    SettingsStore *mSettings;
    UserPrompts *mPrompts;
    QString mProgramFolder;
    FileListHooks mHooks;

    QThread *mWorker;
    QObject *mWorkerContext;
    std::atomic<bool> mStopping{false};
    int mPendingJobs = 0;
    int mPendingScans = 0;

    // Reordering by dragging rows.
    bool mButtonHeld = false;
    int mDraggedRow = -1;
};

} // namespace quarrow
