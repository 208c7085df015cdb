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

QueryResult QueryRunner::run(const QString &name, const std::function<bool(JetType)> &wanted)
{
    if (name.contains(QLatin1Char(']')))
        SqliteSession::fail(QStringLiteral("Syntax error in FROM clause in \"Select * from [%1]\".").arg(name));
    mCompiler->source(name);
    QuerySource &s = mCompiler->madeSource(name);
    if (mCompiler->readByQueries(name))
        mCompiler->materialize(s); // run once for itself and for the queries built on it
    const SqliteStatement stmt = mSession->prepare(QStringLiteral("SELECT * FROM ") + quotedName(s.name));
    QueryResult result;
    result.columns = s.columns;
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
    int rc;
    while ((rc = sqlite3_step(stmt.handle())) == SQLITE_ROW) {
        std::vector<std::optional<QString>> row(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            if (sqlite3_column_type(stmt.handle(), i) == SQLITE_NULL)
                continue;
            const JetType type = valueType(stmt.handle(), i, declared[size_t(i)]);
            if (!want(type))
                continue;
            QString text;
            appendValue(stmt.handle(), i, type, text);
            row[size_t(i)] = std::move(text);
        }
        result.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        mSession->failWithLastError();
    return result;
}

} // namespace quarrow
