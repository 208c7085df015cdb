#pragma once

#include "access/secrettext.h"
#include "failure.h"
#include "hitrow.h"
#include "searchoptions.h"
#include "termmatcher.h"

#include <QString>

#include <atomic>
#include <memory>

namespace quarrow {

class Database;

// Receives the hit rows and failures of one file, in order.
class FileEvents
{
public:
    virtual ~FileEvents() = default;
    virtual void hit(HitRow row) = 0;
    virtual void failure(const Failure &failure) = 0;
    // The file could not be opened because it is protected by a password and
    // none of those given fits (or none was given): its only event. By
    // default a failure like any other.
    virtual void refused(const Failure &failure) { this->failure(failure); }
};

// The location text of every failure of a search run.
QString searchLocation();

// Step numbers of the search run that failures carry.
namespace SearchStep {
constexpr int OpenFile = 158;
constexpr int TypeFilter = 166;
constexpr int NameFilter = 168;
constexpr int OpenTable = 200;
constexpr int TableEndTest = 202;
constexpr int ReadValue = 206;
constexpr int MoveRecord = 242;
constexpr int OpenQueries = 254;
constexpr int QueriesEndTest = 256;
constexpr int OpenQuery = 290;
constexpr int QueryEndTest = 292;
constexpr int MoveQueryRecord = 332;
constexpr int OpenSqlViews = 344;
constexpr int SqlViewsEndTest = 346;
} // namespace SearchStep

// Whether the table scope reads a table of this name at all: the catalog's own
// tables MSysACEs, MSysObjects, MSysQueries, MSysRelationships and
// MSysComplexColumns, and every name holding "MSysNavPane", are left out.
bool isExcludedTableName(const QString &name);

// Searches one database file in the scopes the options choose, in the fixed
// order tables, queries, SQL views, modules, and reports every hit row and
// failure to `events`. The matcher holds the options' active terms under
// their case mode. The file is opened with the options' Jet 3 code page. A
// file that cannot be opened, or that changes while it is searched, gives one
// failure and no further step or scope (the hits found before it stay
// reported). Runs on any thread; it shares nothing but the matcher.
// When `abandon` becomes true the search ends early and silently: its
// results are not wanted any more. When `stop` becomes true (the user
// stopped the search), the query scope ends early and silently: a running
// query or table load is interrupted within a second, and no further query
// of the file runs; the rows reported before stay reported, and the file's
// other scopes finish, as their work is bounded by the file.
// A query that runs longer than the options' query time limit ends in one
// failure naming it and the limit; the file's other queries and scopes go on.
// A protected file is opened with the first of `passwords` that fits; when
// none does, its one event is FileEvents::refused().
void searchFile(const QString &path, const SearchOptions &options, const TermMatcher &matcher,
                FileEvents &events, const std::atomic<bool> *abandon = nullptr,
                const std::atomic<bool> *stop = nullptr,
                const std::vector<SecretText> &passwords = {});

} // namespace quarrow
