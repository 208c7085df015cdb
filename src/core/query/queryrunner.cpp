#include "queryrunner.h"

#include "querycompiler.h"
#include "resultvalues.h"
#include "sqlitesession.h"

#include <sqlite3.h>

#include <array>

namespace quarrow {

QueryRunner::QueryRunner(const Database &database)
    : mSession(std::make_unique<SqliteSession>()), mCompiler(std::make_unique<QueryCompiler>(database, *mSession))
{
}

QueryRunner::~QueryRunner() = default;

void QueryRunner::setStopCheck(std::function<bool()> stopped)
{
    mSession->setStopCheck(std::move(stopped));
}

namespace {

QString secondsText(std::chrono::milliseconds limit)
{
    const double seconds = double(limit.count()) / 1000.0;
    return QString::number(seconds) + (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

// Ends the session's deadline with the run.
struct Deadline
{
    SqliteSession &session;
    Deadline(SqliteSession &s, std::chrono::milliseconds limit) : session(s)
    {
        if (limit.count() > 0)
            session.setDeadline(std::chrono::steady_clock::now() + limit);
    }
    ~Deadline() { session.clearDeadline(); }
};

// A name holding "]" breaks "Select * from [name]", as with the provider.
void requireBracketable(const QString &name)
{
    if (name.contains(QLatin1Char(']')))
        SqliteSession::fail(QStringLiteral("Syntax error in FROM clause in \"Select * from [%1]\".").arg(name));
}

} // namespace

QStringList QueryRunner::columnNames(const QString &name)
{
    requireBracketable(name);
    return mCompiler->source(name).columns;
}

void QueryRunner::run(const QString &name, const RowVisitor &visit, const std::function<bool(JetType)> &wanted)
{
    requireBracketable(name);
    const Deadline deadline(*mSession, mTimeLimit);
    try {
        runRows(name, visit, wanted);
    } catch (const QueryInterrupted &e) {
        if (e.reason() != QueryInterrupted::Reason::TimedOut)
            throw;
        throw QueryInterrupted(e.reason(), QStringLiteral("The query \"%1\" was stopped: it ran longer than the "
                                                          "%2 a query may take.")
                                               .arg(name, secondsText(mTimeLimit)));
    }
}

void QueryRunner::runRows(const QString &name, const RowVisitor &visit, const std::function<bool(JetType)> &wanted)
{
    QuerySource &s = mCompiler->source(name);
    if (mCompiler->readByQueries(name))
        mCompiler->materialize(s); // run once for itself and for the queries built on it
    const SqliteStatement stmt = mSession->prepare(QStringLiteral("SELECT * FROM ") + quotedName(s.name));
    const int n = sqlite3_column_count(stmt.handle());
    std::vector<JetType> declared;
    for (int i = 0; i < n; ++i) {
        const char *type = sqlite3_column_decltype(stmt.handle(), i);
        const bool computed = (!type || !*type) && size_t(i) < s.computedTypes.size() && s.computedTypes[size_t(i)];
        declared.push_back(computed ? *s.computedTypes[size_t(i)] : declaredJetType(type));
    }
    // wanted(type), asked once per type.
    std::array<int8_t, 256> isWanted;
    isWanted.fill(-1);
    auto want = [&](JetType type) {
        int8_t &known = isWanted[size_t(type)];
        if (known < 0)
            known = !wanted || wanted(type) ? 1 : 0;
        return known == 1;
    };
    const QStringList columns = s.columns;
    QueryValues row(static_cast<size_t>(n));
    for (uint64_t visited = 0;; ++visited) {
        // The visitor's time is not SQLite's, which alone the session
        // watches.
        if (visited % 64 == 63)
            mSession->checkInterruption();
        const int rc = sqlite3_step(stmt.handle());
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            mSession->failWithLastError();
        for (int i = 0; i < n; ++i) {
            std::optional<QString> &value = row[size_t(i)];
            value.reset();
            if (sqlite3_column_type(stmt.handle(), i) == SQLITE_NULL)
                continue;
            const JetType type = valueType(stmt.handle(), i, declared[size_t(i)]);
            if (!want(type))
                continue;
            value.emplace();
            appendValue(stmt.handle(), i, type, *value);
        }
        visit(columns, row);
    }
}

} // namespace quarrow
