#pragma once

#include "access/secrettext.h"
#include "failure.h"
#include "hitrow.h"
#include "searchoptions.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quarrow {

class PasswordKeeper;

// Runs a search over many files off the UI thread and hands what it finds
// back on the thread this object lives on, through that thread's event loop.
// Knows nothing of widgets: the window connects its signals to its controls.
//
// Order: per file, fileStarted(), optionsTaken(), then the file's hit batches
// and failures as a serial run in list order gives them; finished() last.
// Every signal carries the id of its run.
//
// Options: the options source is called on this object's thread when the run
// starts (the workers' first guess) and at every file's turn, right after
// fileStarted() was emitted. A file's events are those of the options the
// source returned at its turn: a file searched ahead with other options is
// searched again before any of its events is emitted.
//
// While a slot connected to one of these signals runs a nested event loop (a
// modal message box), no further signal is emitted; delivery resumes when the
// slot returns. The workers wait once a good number of rows is pending.
//
// Worker threads are never joined. A run that is abandoned (a new start,
// abandon(), destruction) emits nothing more; its worker finishes the file it
// is in in the background and ends. A process that must end while
// workersRunning() is not zero ends through std::quick_exit, not exit().
class SearchController : public QObject
{
    Q_OBJECT

public:
    // Called on this object's thread; must not throw.
    using OptionsSource = std::function<SearchOptions()>;
    // Called on this object's thread when a protected file's turn comes and
    // no password of the keeper opens it (`again`: the one it gave last for
    // this file was not accepted); it may run a modal box. A password to
    // try, or none to give up on the file (its refusal is then reported as
    // a failure). Must not throw.
    using PasswordSource = std::function<std::optional<SecretText>(const QString &path, bool again)>;

    explicit SearchController(QObject *parent = nullptr);
    // Abandons the current run; does not wait for its worker.
    ~SearchController() override;

    // The passwords runs started from now on open protected files with, and
    // who is asked for another. Without a keeper protected files are refused.
    void setPasswords(std::shared_ptr<PasswordKeeper> keeper, PasswordSource ask);

    // Starts a run over the paths, `jobs` files searched at once (0: one per
    // core), and returns its id (never 0). A run still going is abandoned.
    quint64 start(const QStringList &paths, OptionsSource options, int jobs = 0);

    // Asks the current run to end: the file whose fileStarted() has been
    // emitted is delivered to its end, but that its query scope ends within
    // a second, even inside a query that never ends; no later file starts,
    // and finished(run, true) follows.
    void stop();

    // Ends the current run at once: nothing more of it is emitted.
    void abandon();

    // True from start() until finished() is emitted or the run is abandoned.
    bool isRunning() const { return mCurrent != nullptr; }
    quint64 currentRun() const;

    // Worker threads alive in the process, those of abandoned runs included.
    static int workersRunning();

Q_SIGNALS:
    // File `index` (0-based) of `count` has its turn: it is searched now.
    void fileStarted(quint64 run, int index, int count, const QString &path);
    // The options the events of file `index` are those of.
    void optionsTaken(quint64 run, int index, const quarrow::SearchOptions &options);
    void hitsFound(quint64 run, const std::vector<quarrow::HitRow> &rows);
    void failed(quint64 run, const quarrow::Failure &failure);
    // `stopped`: stop() was called before the run ran out of files.
    void finished(quint64 run, bool stopped);

private:
    struct Run;
    struct Event;
    class Sink;
    void deliver(quint64 id);
    void dispatch(Run &run, Event &event);

    std::shared_ptr<Run> mCurrent;
    std::shared_ptr<PasswordKeeper> mPasswords;
    PasswordSource mAskPassword;
    quint64 mLastId = 0;
    bool mDelivering = false;
};

} // namespace quarrow
