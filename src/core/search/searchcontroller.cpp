#include "searchcontroller.h"

#include "passwordkeeper.h"
#include "searchrun.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

namespace quarrow {

namespace {

// Rows waiting for the UI thread before the run's thread waits for it; about
// what the UI appends in a few slices.
constexpr size_t kMaxPendingRows = 100'000;
// Rows handed over in one hitsFound(); batches are merged up to this.
constexpr size_t kRowsPerSignal = 20'000;
// The UI thread returns to its event loop after this much delivery work.
constexpr qint64 kSliceMs = 15;

std::atomic<int> gWorkers{0};

struct Turn
{
    int index;
    int count;
    QString path;
};

struct Finished
{
    bool stopped;
};

struct PasswordQuestion
{
    QString path;
    bool again;
};

} // namespace

struct SearchController::Event
{
    std::variant<Turn, std::vector<HitRow>, Failure, Finished, PasswordQuestion> value;
};

// What a run's thread and the UI thread share. The run's thread owns it as
// long as it lives; the controller drops its reference when it abandons it.
struct SearchController::Run
{
    quint64 id = 0;
    QStringList paths;
    OptionsSource source; // UI thread only
    PasswordSource askPassword; // UI thread only
    std::shared_ptr<PasswordKeeper> passwords;
    int jobs = 0;
    std::atomic<bool> stop{false};

    std::mutex mutex;
    std::condition_variable changed;
    SearchController *receiver = nullptr; // null once abandoned
    SearchOptions latest;                 // what files are searched ahead with
    std::deque<Event> pending;
    size_t pendingRows = 0;
    bool notified = false; // a deliver() call is on its way
    bool answered = false; // the UI thread answered the current turn
    std::optional<SearchOptions> answer;
    std::optional<SecretText> password; // the answer to a password question

    // Run's thread: queues an event for the UI thread; waits while many rows
    // are pending. Dropped once the run is abandoned.
    void post(Event event)
    {
        std::unique_lock lock(mutex);
        if (auto *rows = std::get_if<std::vector<HitRow>>(&event.value)) {
            changed.wait(lock, [&] { return !receiver || pendingRows < kMaxPendingRows; });
            pendingRows += rows->size();
        }
        postLocked(std::move(event));
    }

    // Run's thread: the file's turn; returns the options wanted for it, none
    // when the run was stopped before the turn came or was abandoned.
    std::optional<SearchOptions> takeTurn(Turn turn)
    {
        std::unique_lock lock(mutex);
        answered = false;
        postLocked(Event{std::move(turn)});
        changed.wait(lock, [&] { return !receiver || answered; });
        return receiver ? answer : std::nullopt;
    }

    // Run's thread: asks the UI thread for a password; none when the user
    // gave none or the run was abandoned.
    std::optional<SecretText> takePassword(PasswordQuestion question)
    {
        std::unique_lock lock(mutex);
        answered = false;
        postLocked(Event{std::move(question)});
        changed.wait(lock, [&] { return !receiver || answered; });
        std::optional<SecretText> given = std::move(password);
        password.reset();
        return receiver ? std::move(given) : std::nullopt;
    }

    // UI thread.
    void answerPassword(std::optional<SecretText> given)
    {
        std::lock_guard lock(mutex);
        password = std::move(given);
        answered = true;
        changed.notify_all();
    }

    // UI thread.
    void answerTurn(std::optional<SearchOptions> options)
    {
        std::lock_guard lock(mutex);
        if (options)
            latest = *options;
        answer = std::move(options);
        answered = true;
        changed.notify_all();
    }

    // UI thread: the next event, with following row batches merged into it.
    std::optional<Event> take()
    {
        std::lock_guard lock(mutex);
        if (pending.empty()) {
            notified = false;
            return std::nullopt;
        }
        Event event = std::move(pending.front());
        pending.pop_front();
        if (auto *rows = std::get_if<std::vector<HitRow>>(&event.value)) {
            while (!pending.empty() && rows->size() < kRowsPerSignal) {
                auto *more = std::get_if<std::vector<HitRow>>(&pending.front().value);
                if (!more)
                    break;
                rows->insert(rows->end(), std::make_move_iterator(more->begin()),
                             std::make_move_iterator(more->end()));
                pending.pop_front();
            }
            pendingRows -= rows->size();
            changed.notify_all();
        }
        return event;
    }

    // UI thread.
    void abandon()
    {
        std::lock_guard lock(mutex);
        receiver = nullptr;
        stop = true;
        pending.clear();
        pendingRows = 0;
        changed.notify_all();
    }

private:
    void postLocked(Event event)
    {
        if (!receiver)
            return;
        pending.push_back(std::move(event));
        if (notified)
            return;
        notified = true;
        QMetaObject::invokeMethod(
            receiver, [receiver = receiver, id = id] { receiver->deliver(id); },
            Qt::QueuedConnection);
    }
};

// The run's side: passes events on and asks the UI thread at each turn.
class SearchController::Sink : public SearchSink
{
public:
    explicit Sink(Run &run) : mRun(run) {}

    void fileStarted(int index, int count, const QString &path) override
    {
        mWanted = mRun.takeTurn(Turn{index, count, path});
    }
    std::optional<SearchOptions> optionsAtTurn(int, const SearchOptions &) override
    {
        return mWanted;
    }
    void hits(std::vector<HitRow> rows) override
    {
        if (mWanted)
            mRun.post(Event{std::move(rows)});
    }
    void failure(const Failure &f) override
    {
        if (mWanted)
            mRun.post(Event{f});
    }
    std::optional<SecretText> passwordFor(int, const QString &path, bool again) override
    {
        if (!mWanted)
            return std::nullopt;
        return mRun.takePassword(PasswordQuestion{path, again});
    }

private:
    Run &mRun;
    std::optional<SearchOptions> mWanted;
};

SearchController::SearchController(QObject *parent) : QObject(parent) {}

SearchController::~SearchController()
{
    abandon();
}

quint64 SearchController::currentRun() const
{
    return mCurrent ? mCurrent->id : 0;
}

int SearchController::workersRunning()
{
    return gWorkers.load();
}

void SearchController::setPasswords(std::shared_ptr<PasswordKeeper> keeper, PasswordSource ask)
{
    mPasswords = std::move(keeper);
    mAskPassword = std::move(ask);
}

quint64 SearchController::start(const QStringList &paths, OptionsSource options, int jobs)
{
    abandon();
    auto run = std::make_shared<Run>();
    run->id = ++mLastId;
    run->paths = paths;
    run->source = std::move(options);
    run->passwords = mPasswords;
    run->askPassword = mAskPassword;
    run->jobs = jobs;
    run->receiver = this;
    run->latest = run->source();
    mCurrent = run;

    ++gWorkers;
    std::thread([run] {
        Sink sink(*run);
        SearchRun::run(
            run->paths,
            [&run] {
                std::lock_guard lock(run->mutex);
                return run->latest;
            },
            sink, run->jobs, &run->stop, run->passwords.get());
        run->post(Event{Finished{run->stop.load()}});
        --gWorkers;
    }).detach();
    return run->id;
}

void SearchController::stop()
{
    if (mCurrent)
        mCurrent->stop = true;
}

void SearchController::abandon()
{
    if (!mCurrent)
        return;
    mCurrent->abandon();
    mCurrent.reset();
}

void SearchController::deliver(quint64 id)
{
    // A slot of ours is in a nested event loop: the outer delivery goes on
    // when it returns.
    if (mDelivering)
        return;
    QScopedValueRollback guard(mDelivering, true);
    QElapsedTimer clock;
    clock.start();
    while (mCurrent && mCurrent->id == id) {
        const std::shared_ptr<Run> run = mCurrent;
        std::optional<Event> event = run->take();
        if (!event)
            return;
        dispatch(*run, *event);
        if (clock.elapsed() >= kSliceMs && mCurrent == run) {
            // Let the window paint and take input; the rest comes next pass.
            QMetaObject::invokeMethod(
                this, [this, id] { deliver(id); }, Qt::QueuedConnection);
            return;
        }
    }
}

void SearchController::dispatch(Run &run, Event &event)
{
    const quint64 id = run.id;
    if (auto *turn = std::get_if<Turn>(&event.value)) {
        // A stop before the turn came: the file is not searched.
        if (run.stop) {
            run.answerTurn(std::nullopt);
            return;
        }
        Q_EMIT fileStarted(id, turn->index, turn->count, turn->path);
        if (mCurrent.get() != &run)
            return;
        const SearchOptions options = run.source();
        Q_EMIT optionsTaken(id, turn->index, options);
        run.answerTurn(options);
    } else if (auto *rows = std::get_if<std::vector<HitRow>>(&event.value)) {
        Q_EMIT hitsFound(id, *rows);
    } else if (auto *failure = std::get_if<Failure>(&event.value)) {
        Q_EMIT failed(id, *failure);
    } else if (auto *question = std::get_if<PasswordQuestion>(&event.value)) {
        // Stopped before the question came: the file is given up on.
        if (run.stop || !run.askPassword) {
            run.answerPassword(std::nullopt);
            return;
        }
        run.answerPassword(run.askPassword(question->path, question->again));
    } else if (auto *end = std::get_if<Finished>(&event.value)) {
        mCurrent.reset();
        Q_EMIT finished(id, end->stopped);
    }
}

} // namespace quarrow
