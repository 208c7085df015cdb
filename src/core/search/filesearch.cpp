#include "filesearch.h"

#include "access/accesserror.h"
#include "access/cursor.h"
#include "access/database.h"
#include "columnfilter.h"
#include "modulesearch.h"
#include "query/queryrunner.h"
#include "query/viewsrowset.h"

#include <optional>
#include <utility>

namespace quarrow {

namespace {

const QString kTableNameLabel = QStringLiteral("Table Name");
const QString kQueryNameLabel = QStringLiteral("Query Name");
const QString kSqlViewLabel = QStringLiteral("SQL View");
const QString kClosedCursor = QStringLiteral("Operation is not allowed when the object is closed.");

class FileSearcher
{
public:
    FileSearcher(const QString &path, const SearchOptions &options, const TermMatcher &matcher,
                 FileEvents &events, const std::atomic<bool> *abandon, const std::atomic<bool> *stop,
                 const std::vector<SecretText> &passwords)
        : mPath(path), mOptions(options), mMatcher(matcher), mScan(matcher), mEvents(events),
          mTrap(searchLocation(), [this](const Failure &f) { reportFailure(f); }),
          mTesting(options.mode != SearchOptions::TermMode::None), mAbandon(abandon), mStop(stop),
          mPasswords(passwords)
    {
    }

    void run()
    {
        std::unique_ptr<Database> database;
        if (!openDatabase(database))
            return; // one clear failure per broken file
        if (mOptions.regularTables || mOptions.systemTables)
            searchTables(*database);
        if (mOptions.queries && !stopped())
            searchQueries(*database);
        if (mOptions.sqlView && !stopped())
            searchSqlViews(*database);
        if (mOptions.modules && mTesting && mMatcher.termCount() > 0 && !stopped())
            searchModules(mPath, *database, moduleMatcher(), mEvents);
    }

private:
    // One step through the trap. A file that changed under the reader ends
    // its search after that one failure: nothing read from it later could be
    // trusted, and every further step would only fail the same way.
    template <typename Body> bool step(int number, Body &&body)
    {
        return mTrap.run(number, [&] {
            try {
                body();
            } catch (const AccessError &error) {
                if (error.kind() == AccessError::Kind::Changed)
                    mFileChanged = true;
                throw;
            }
        });
    }

    // With the module scope alone, a file that cannot be opened is that
    // scope's one failure; otherwise the run's.
    bool openDatabase(std::unique_ptr<Database> &database)
    {
        OpenOptions options;
        options.jet3CodePage = mOptions.jet3CodePage;
        options.passwords = mPasswords;
        const auto open = [&] {
            try {
                database = Database::open(mPath, options);
            } catch (const AccessError &error) {
                mRefused = error.isPasswordRefusal();
                throw;
            }
        };
        const bool modulesOnly = mOptions.modules && mTesting && !mOptions.regularTables &&
                                 !mOptions.systemTables && !mOptions.queries && !mOptions.sqlView;
        if (!modulesOnly)
            return step(SearchStep::OpenFile, open);
        Trap moduleTrap(moduleSearchLocation(), [this](const Failure &f) { reportFailure(f); });
        return moduleTrap.run(ModuleStep::OpenDatabase, open);
    }

    // A file that no password given opens is refused, not failed: the run
    // may ask for a password and search it again.
    void reportFailure(const Failure &f)
    {
        if (std::exchange(mRefused, false))
            mEvents.refused(f);
        else
            mEvents.failure(f);
    }

    // The module scope has its own case option.
    const TermMatcher &moduleMatcher()
    {
        const CaseMode mode = mOptions.modulesMatchCase ? CaseMode::Exact : CaseMode::IgnoreCase;
        if (mMatcher.caseMode() == mode)
            return mMatcher;
        if (!mModuleMatcher)
            mModuleMatcher =
                std::make_unique<TermMatcher>(mOptions.activeTerms(), mode, mOptions.termRules());
        return *mModuleMatcher;
    }

    // Every term that occurs in the text adds its own row, in term order.
    void test(QStringView text, const QString &table, const QString &field)
    {
        if (!mTesting)
            return;
        const std::vector<int> &found = mScan.match(text);
        if (found.empty())
            return;
        const QString whole = text.toString();
        for (size_t i = 0; i < found.size(); ++i)
            mEvents.hit(HitRow{mPath, whole, table, field});
    }

    bool keepsTable(const TableEntry &table) const
    {
        if (table.type == QLatin1String("TABLE"))
            return mOptions.regularTables;
        if (table.type == QLatin1String("SYSTEM TABLE") ||
            table.type == QLatin1String("ACCESS TABLE"))
            return mOptions.systemTables;
        return false;
    }

    void searchTables(const Database &database)
    {
        for (const TableEntry &table : database.tables()) {
            if (stopped())
                return;
            if (!keepsTable(table) || isExcludedTableName(table.name))
                continue;
            test(table.name, table.name, kTableNameLabel);
            searchRows(database, table.name);
        }
    }

    void searchRows(const Database &database, const QString &table)
    {
        std::unique_ptr<Cursor> cursor;
        const QString sql = QStringLiteral("Select * from [") + table + QLatin1Char(']');
        if (!step(SearchStep::OpenTable, [&] { cursor = database.openRecordset(sql); })) {
            if (mFileChanged)
                return;
            // The walk over the rows then fails its first end test as well.
            mTrap.report(SearchStep::TableEndTest,
                         QStringLiteral("Operation is not allowed when the object is closed."));
            return;
        }
        const int fields = cursor->fieldCount();
        // Columns whose values no term can occur in are not read at all.
        std::vector<int> tested;
        for (int j = 0; j < fields; ++j) {
            if (mTesting && termsCanOccurIn(mMatcher, cursor->column(j)))
                tested.push_back(j);
        }
        while (!cursor->eof() && !stopped()) {
            for (int j : tested) {
                QStringView text;
                // A value that cannot be read is reported once and skipped.
                if (!step(SearchStep::ReadValue, [&] {
                        if (!cursor->isNull(j))
                            text = cursor->text(j);
                    })) {
                    if (mFileChanged)
                        return;
                    continue;
                }
                if (!text.isEmpty())
                    test(text, table, cursor->fieldName(j));
            }
            if (!step(SearchStep::MoveRecord, [&] { cursor->moveNext(); }))
                break; // a cursor that cannot move ends the walk
        }
    }

    // The views rowset, or nothing after reporting why it cannot be read.
    std::optional<std::vector<ViewEntry>> views(const Database &database, int openStep, int endTestStep)
    {
        std::vector<ViewEntry> rows;
        if (!step(openStep, [&] { rows = viewsRowset(database); })) {
            if (!mFileChanged)
                mTrap.report(endTestStep, kClosedCursor);
            return std::nullopt;
        }
        return rows;
    }

    // The name of every view, then every value of the rows it returns.
    void searchQueries(const Database &database)
    {
        const auto rowset = views(database, SearchStep::OpenQueries, SearchStep::QueriesEndTest);
        for (const ViewEntry &view : rowset.value_or(std::vector<ViewEntry>{})) {
            if (queriesStopped())
                return;
            if (isExcludedTableName(view.name))
                continue;
            test(view.name, view.name, kQueryNameLabel);
            searchQueryRows(database, view.name);
        }
    }

    // Tables are loaded once per file, for all its queries.
    QueryRunner &queryRunner(const Database &database)
    {
        if (!mRunner) {
            mRunner = std::make_unique<QueryRunner>(database);
            mRunner->setStopCheck([this] { return queriesStopped(); });
            mRunner->setTimeLimit(mOptions.queryTimeLimit);
        }
        return *mRunner;
    }

    // Each value of each row, tested as the query gives it.
    void searchQueryRows(const Database &database, const QString &name)
    {
        bool began = false;
        std::exception_ptr fromEvents; // a failure of the events' receiver is not the query's
        const auto visit = [&](const QStringList &columns, const QueryValues &values) {
            began = true;
            try {
                for (size_t j = 0; j < values.size(); ++j) {
                    if (values[j] && !values[j]->isEmpty())
                        test(*values[j], name, columns[qsizetype(j)]);
                }
            } catch (...) {
                fromEvents = std::current_exception();
                throw;
            }
        };
        // Values whose text no term can occur in are not formatted.
        const auto wanted = [this](JetType type) { return mTesting && termsCanOccurIn(mMatcher, type); };
        try {
            queryRunner(database).run(name, visit, wanted);
        } catch (...) {
            if (fromEvents)
                std::rethrow_exception(fromEvents);
            reportQueryFailure(name, began);
        }
    }

    // Reports the failure being handled: a query that cannot run fails its
    // open, and its walk then fails its first end test; one that fails while
    // its rows are read fails its move to the next row, which ends the walk.
    // A stopped search reports nothing, a query out of time one failure that
    // names it and the limit.
    void reportQueryFailure(const QString &name, bool began)
    {
        const int step = began ? SearchStep::MoveQueryRecord : SearchStep::OpenQuery;
        try {
            throw;
        } catch (const QueryInterrupted &e) {
            if (e.reason() == QueryInterrupted::Reason::TimedOut)
                mTrap.report(step, e.description());
            return;
        } catch (const AccessError &e) {
            // A file that changed ends its search after this one failure.
            if (e.kind() == AccessError::Kind::Changed) {
                mFileChanged = true;
                mTrap.report(step, e.description());
                return;
            }
        } catch (...) {
        }
        mTrap.report(step, QStringLiteral("The query \"%1\" cannot run: %2").arg(name, describeCurrentException()));
        if (!began)
            mTrap.report(SearchStep::QueryEndTest, kClosedCursor);
    }

    // The SQL text of every view; its name too when the query scope does not
    // test names. No query is run.
    void searchSqlViews(const Database &database)
    {
        const auto rowset = views(database, SearchStep::OpenSqlViews, SearchStep::SqlViewsEndTest);
        for (const ViewEntry &view : rowset.value_or(std::vector<ViewEntry>{})) {
            if (stopped())
                return;
            if (isExcludedTableName(view.name))
                continue;
            if (!mOptions.queries)
                test(view.name, view.name, kQueryNameLabel);
            if (!view.definition.isEmpty())
                test(view.definition, view.name, kSqlViewLabel);
        }
    }

    const QString &mPath;
    const SearchOptions &mOptions;
    const TermMatcher &mMatcher;
    TermMatcher::Scan mScan;
    FileEvents &mEvents;
    Trap mTrap;
    bool mTesting;
    const std::atomic<bool> *mAbandon;
    const std::atomic<bool> *mStop;
    bool mFileChanged = false;
    std::unique_ptr<TermMatcher> mModuleMatcher;
    const std::vector<SecretText> &mPasswords;
    bool mRefused = false;
    std::unique_ptr<QueryRunner> mRunner;

    static bool isSet(const std::atomic<bool> *flag) { return flag && flag->load(std::memory_order_relaxed); }
    bool stopped() const { return mFileChanged || isSet(mAbandon); }
    // A stop ends the query scope (a query may never end); the other scopes
    // of the file finish, as their work is bounded by the file.
    bool queriesStopped() const { return stopped() || isSet(mStop); }
};

} // namespace

QString searchLocation()
{
    return locationText(QStringLiteral("Form1"), QStringLiteral("PushButton7_Click"));
}

bool isExcludedTableName(const QString &name)
{
    static const QString excluded[] = {
        QStringLiteral("MSysACEs"),           QStringLiteral("MSysObjects"),
        QStringLiteral("MSysQueries"),        QStringLiteral("MSysRelationships"),
        QStringLiteral("MSysComplexColumns"),
    };
    for (const QString &e : excluded) {
        if (name == e)
            return true;
    }
    return name.contains(QLatin1String("MSysNavPane"));
}

void searchFile(const QString &path, const SearchOptions &options, const TermMatcher &matcher,
                FileEvents &events, const std::atomic<bool> *abandon, const std::atomic<bool> *stop,
                const std::vector<SecretText> &passwords)
{
    FileSearcher(path, options, matcher, events, abandon, stop, passwords).run();
}

} // namespace quarrow
