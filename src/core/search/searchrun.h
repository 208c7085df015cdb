#pragma once

#include "searchevents.h"
#include "searchoptions.h"

#include <QStringList>

#include <atomic>
#include <functional>

namespace quarrow {

class PasswordKeeper;

// The search over many files. Files are searched in parallel, but the sink
// sees exactly what a serial run in list order would give: each file's
// progress, hit rows and failures, file after file.
class SearchRun
{
public:
    // Gives the options for a file when a worker starts it, ahead of its turn;
    // called from worker threads, so it must be thread-safe. At the file's
    // turn the sink may want other options (SearchSink::optionsAtTurn): the
    // file is then searched again.
    using OptionsSource = std::function<SearchOptions()>;

    // Searches the files with `jobs` files at once (0: one per core) and
    // returns when every delivered file is done. A stop (the flag becoming
    // true) is honoured before the next file: no later file is delivered;
    // the file being delivered finishes, but for its query scope, which ends
    // within a second even inside a query that never ends (see searchFile()). The sink is called on this thread only.
    // When a sink call throws, the run ends there: the workers are told to
    // stop, joined, and the exception leaves run() unchanged; the sink gets no
    // further call.
    //
    // Protected files are opened with the passwords of `passwords` (none
    // when null). At the turn of a file that none of them opened, the file
    // is searched again at once when passwords were added since it was
    // tried; otherwise the sink is asked for one (SearchSink::passwordFor),
    // which is added to the keeper and tried, as long as the sink gives
    // more and the run is not stopped. A file the sink gives up on reports
    // its refusal as its one failure.
    static void run(const QStringList &paths, const OptionsSource &options, SearchSink &sink,
                    int jobs = 0, const std::atomic<bool> *stop = nullptr,
                    PasswordKeeper *passwords = nullptr);
};

} // namespace quarrow
