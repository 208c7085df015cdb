#include "searchrun.h"

#include "filesearch.h"
#include "passwordkeeper.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace quarrow {

namespace {

// Hit rows travel from a worker to the delivering thread in batches. A worker
// that gets this many batches ahead of the delivery waits, so that memory
// stays bounded however many hits a file has.
constexpr size_t kBatchRows = 512;
constexpr size_t kMaxQueuedEvents = 32;

// A file that none of the passwords tried opened, and how many of the
// keeper's passwords had been given when it was tried.
struct Refusal
{
    Failure failure;
    int tried = 0;
};

using Event = std::variant<std::vector<HitRow>, Failure, Refusal>;

// What one file has produced so far, waiting for its turn.
struct Slot
{
    std::mutex mutex;
    std::condition_variable changed; // events arrived or the file is done
    std::condition_variable drained; // the delivery took the events
    std::deque<Event> events;
    std::optional<SearchOptions> options; // what a worker searches the file with
    int tried = 0;                        // the keeper's passwords it was tried with
    bool done = false;
    std::atomic<bool> abandoned{false};

    // The options the file is searched with, once a worker has them; none
    // when getting them failed.
    std::optional<SearchOptions> searchedWith()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return options || done; });
        return options;
    }
    void abandon()
    {
        std::lock_guard lock(mutex);
        abandoned = true;
        drained.notify_all();
    }
};

// Gathers a file's hit rows into batches and hands batches and failures on,
// in order, to wherever the file's events go.
class BatchingEvents : public FileEvents
{
public:
    void hit(HitRow row) override
    {
        mBatch.push_back(std::move(row));
        if (mBatch.size() >= kBatchRows)
            flush();
    }
    void failure(const Failure &f) override
    {
        flush();
        push(f);
    }
    void refused(const Failure &f) override
    {
        flush();
        push(Refusal{f, tried()});
    }
    void flush()
    {
        if (!mBatch.empty())
            push(std::exchange(mBatch, {}));
    }

protected:
    virtual void push(Event event) = 0;
    virtual int tried() const = 0;

private:
    std::vector<HitRow> mBatch;
};

// A worker's events wait in the file's slot for its turn.
class SlotEvents : public BatchingEvents
{
public:
    explicit SlotEvents(Slot &slot) : mSlot(slot) {}
    int tried() const override { return mSlot.tried; }

    void finish()
    {
        flush();
        std::lock_guard lock(mSlot.mutex);
        mSlot.done = true;
        mSlot.changed.notify_one();
    }

private:
    void push(Event event) override
    {
        std::unique_lock lock(mSlot.mutex);
        mSlot.drained.wait(
            lock, [&] { return mSlot.events.size() < kMaxQueuedEvents || mSlot.abandoned; });
        if (mSlot.abandoned)
            return;
        mSlot.events.push_back(std::move(event));
        mSlot.changed.notify_one();
    }

    Slot &mSlot;
};

// Hands hit rows and failures to the sink.
void deliverEvent(Event &event, SearchSink &sink)
{
    if (auto *rows = std::get_if<std::vector<HitRow>>(&event))
        sink.hits(std::move(*rows));
    else if (auto *failure = std::get_if<Failure>(&event))
        sink.failure(*failure);
    else
        sink.failure(std::get<Refusal>(event).failure);
}

// The events of a file searched again at its turn go straight to the sink,
// but for a refusal, which is kept for the run to act on.
class SinkEvents : public BatchingEvents
{
public:
    SinkEvents(SearchSink &sink, int tried) : mSink(sink), mTried(tried) {}

    std::optional<Refusal> refusal;

private:
    void push(Event event) override
    {
        if (auto *r = std::get_if<Refusal>(&event))
            refusal = std::move(*r);
        else
            deliverEvent(event, mSink);
    }
    int tried() const override { return mTried; }

    SearchSink &mSink;
    int mTried;
};

// Matchers are built once per distinct set of terms, case mode and rules, and
// shared by the workers.
class MatcherCache
{
public:
    std::shared_ptr<const TermMatcher> get(const SearchOptions &options)
    {
        const QStringList terms = options.activeTerms();
        std::lock_guard lock(mMutex);
        if (mMatcher && mTerms == terms && mMatcher->caseMode() == options.caseMode() &&
            mMatcher->rules() == options.termRules())
            return mMatcher;
        mTerms = terms;
        mMatcher =
            std::make_shared<const TermMatcher>(terms, options.caseMode(), options.termRules());
        return mMatcher;
    }

private:
    std::mutex mMutex;
    QStringList mTerms;
    std::shared_ptr<const TermMatcher> mMatcher;
};

class ParallelRun
{
public:
    ParallelRun(const QStringList &paths, const SearchRun::OptionsSource &options, int jobs,
                const std::atomic<bool> *stop, PasswordKeeper *passwords)
        : mPaths(paths), mOptions(options), mStop(stop), mPasswords(passwords),
          mJobs(jobs > 0 ? jobs : std::max(1u, std::thread::hardware_concurrency())),
          mSlots(paths.size())
    {
        for (auto &slot : mSlots)
            slot = std::make_unique<Slot>();
    }

    void run(SearchSink &sink)
    {
        std::vector<std::thread> workers;
        try {
            const int count = static_cast<int>(std::min<qsizetype>(mJobs, mPaths.size()));
            for (int i = 0; i < count; ++i)
                workers.emplace_back([this] { work(); });
            deliver(sink);
        } catch (...) {
            // The sink (or starting a thread) failed: no file is wanted any
            // more, and no worker may outlive the run.
            release(0);
            join(workers);
            throw;
        }
        join(workers);
    }

private:
    bool stopped() const { return mStop && mStop->load(); }

    // Takes files in list order, at most `jobs` ahead of the delivery.
    void work()
    {
        for (;;) {
            int index;
            {
                std::unique_lock lock(mMutex);
                mAdvanced.wait(lock, [&] {
                    return mEnded || mNext >= mPaths.size() || mNext < mHead + mJobs;
                });
                if (mEnded || mNext >= mPaths.size())
                    return;
                index = mNext++;
            }
            searchOne(index);
        }
    }

    void searchOne(int index)
    {
        Slot &slot = *mSlots[index];
        SlotEvents events(slot);
        if (!slot.abandoned) {
            try {
                const SearchOptions options = mOptions();
                std::vector<SecretText> passwords;
                if (mPasswords)
                    passwords = mPasswords->snapshot();
                {
                    std::lock_guard lock(slot.mutex);
                    slot.options = options;
                    slot.tried = int(passwords.size());
                    slot.changed.notify_one();
                }
                const auto matcher = mMatchers.get(options);
                searchFile(mPaths.at(index), options, *matcher, events, &slot.abandoned, mStop,
                           passwords);
            } catch (...) {
                events.failure(Failure{searchLocation(), 0, describeCurrentException()});
            }
        }
        events.finish();
    }

    void deliver(SearchSink &sink)
    {
        const int count = static_cast<int>(mPaths.size());
        int head = 0;
        for (; head < count && !stopped(); ++head) {
            sink.fileStarted(head, count, mPaths.at(head));
            deliverFile(head, sink);
            std::lock_guard lock(mMutex);
            mHead = head + 1;
            mAdvanced.notify_all();
        }
        // Stopped: files after the head are not wanted.
        release(head);
    }

    // Abandons the files from `first` on, so that their workers stop searching
    // and stop waiting for the delivery, and lets idle workers end.
    void release(int first)
    {
        for (size_t i = first; i < mSlots.size(); ++i) {
            Slot &slot = *mSlots[i];
            std::lock_guard lock(slot.mutex);
            slot.abandoned = true;
            slot.drained.notify_all();
        }
        std::lock_guard lock(mMutex);
        mEnded = true;
        mAdvanced.notify_all();
    }

    // A file searched ahead with other options than the sink wants at its
    // turn is searched again, so that its events are those of the wanted ones.
    void deliverFile(int index, SearchSink &sink)
    {
        Slot &slot = *mSlots[index];
        const std::optional<SearchOptions> searchedWith = slot.searchedWith();
        if (!searchedWith)
            return drain(slot, sink, index); // the failure to get options is the file's event
        const std::optional<SearchOptions> wanted = sink.optionsAtTurn(index, *searchedWith);
        if (wanted == searchedWith)
            return drain(slot, sink, index);
        slot.abandon();
        if (!wanted)
            return;
        std::vector<SecretText> passwords;
        if (mPasswords)
            passwords = mPasswords->snapshot();
        SinkEvents events(sink, int(passwords.size()));
        searchFile(mPaths.at(index), *wanted, *mMatchers.get(*wanted), events, nullptr, mStop,
                   passwords);
        events.flush();
        if (events.refusal)
            unlock(index, *wanted, std::move(*events.refusal), sink);
    }

    // A file no password tried so far opens: it is tried with the passwords
    // given since, then with those the sink gives, until one opens it, the
    // sink gives up or the run is stopped.
    void unlock(int index, const SearchOptions &options, Refusal refusal, SearchSink &sink)
    {
        const QString &path = mPaths.at(index);
        bool again = false;
        while (mPasswords && !stopped()) {
            std::vector<SecretText> passwords;
            if (mPasswords->count() > refusal.tried) {
                passwords = mPasswords->snapshot();
            } else {
                std::optional<SecretText> given = sink.passwordFor(index, path, again);
                if (!given || given->isEmpty())
                    break;
                mPasswords->add(given->view());
                passwords.push_back(std::move(*given));
                again = true;
            }
            SinkEvents events(sink, mPasswords->count());
            searchFile(path, options, *mMatchers.get(options), events, nullptr, mStop, passwords);
            events.flush();
            if (!events.refusal)
                return;
            refusal = std::move(*events.refusal);
        }
        sink.failure(refusal.failure);
    }

    static void join(std::vector<std::thread> &workers)
    {
        for (std::thread &t : workers)
            t.join();
    }

    void drain(Slot &slot, SearchSink &sink, int index)
    {
        for (;;) {
            std::deque<Event> events;
            bool done;
            {
                std::unique_lock lock(slot.mutex);
                slot.changed.wait(lock, [&] { return slot.done || !slot.events.empty(); });
                events.swap(slot.events);
                done = slot.done;
            }
            slot.drained.notify_one();
            for (Event &e : events) {
                auto *refusal = std::get_if<Refusal>(&e);
                if (refusal && slot.options)
                    unlock(index, *slot.options, std::move(*refusal), sink);
                else
                    deliverEvent(e, sink);
            }
            if (done)
                return;
        }
    }

    const QStringList &mPaths;
    const SearchRun::OptionsSource &mOptions;
    const std::atomic<bool> *mStop;
    PasswordKeeper *mPasswords;
    const int mJobs;
    std::vector<std::unique_ptr<Slot>> mSlots;
    MatcherCache mMatchers;

    std::mutex mMutex;
    std::condition_variable mAdvanced;
    int mNext = 0;
    int mHead = 0;
    bool mEnded = false;
};

} // namespace

void SearchRun::run(const QStringList &paths, const OptionsSource &options, SearchSink &sink,
                    int jobs, const std::atomic<bool> *stop, PasswordKeeper *passwords)
{
    ParallelRun(paths, options, jobs, stop, passwords).run(sink);
}

} // namespace quarrow
