#pragma once

#include "access/secrettext.h"
#include "failure.h"
#include "hitrow.h"
#include "searchoptions.h"

#include <QString>

#include <optional>
#include <vector>

namespace quarrow {

// Receives what a search run finds, in file list order and, within a file, in
// the order a serial run produces it. The run calls these on the thread that
// called SearchRun::run(), never two at a time.
//
// A sink may take its time (workers wait when they get far ahead of it), set
// the run's stop flag, and throw: a throw ends the run, which joins its
// workers and passes the exception on to the caller of run(). A sink must
// not call back into the same run or wait for anything that waits for the run
// to end, as the run cannot go on while a call is in progress.
class SearchSink
{
public:
    virtual ~SearchSink() = default;

    // File `index` (0-based) of `count` is about to be searched.
    virtual void fileStarted(int index, int count, const QString &path) = 0;
    // Called after fileStarted() and before any of the file's events, with
    // the options the file was searched with ahead of its turn. Returns the
    // options whose results are wanted: the same ones, and the file's events
    // follow; other ones, and the file is searched again with them on the
    // run's thread; none, and the file gives no events at all.
    virtual std::optional<SearchOptions> optionsAtTurn(int index, const SearchOptions &searchedWith)
    {
        return searchedWith;
    }
    // Hit rows, in order; a file's rows may come in several batches.
    virtual void hits(std::vector<HitRow> rows) = 0;
    // A failed step; the run goes on by the trap's rules.
    virtual void failure(const Failure &failure) = 0;
    // File `index` is protected by a password and none of those the run
    // holds opens it: a password to try, or none to give up on the file
    // (its refusal then comes as a failure). `again` is true when the
    // password this call gave last, for this file, was not accepted. Only
    // called for a run that holds passwords (a PasswordKeeper); by default
    // none.
    virtual std::optional<SecretText> passwordFor(int index, const QString &path, bool again)
    {
        Q_UNUSED(index);
        Q_UNUSED(path);
        Q_UNUSED(again);
        return std::nullopt;
    }
};

} // namespace quarrow
