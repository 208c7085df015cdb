// What a damaged or hostile saved query can hold: calls of Access functions
// with wrong argument counts, stray operators, arguments out of range, joins
// of tables it does not list. Each must end in a QueryError when translated
// or run, or an SQLite error when run, never a crash, a wrong read, an
// allocation without bound or another exception.

#include "access/database.h"
#include "query/accessexpression.h"
#include "query/accessfunctions.h"
#include "query/jetfunctions.h"
#include "query/queryrunner.h"
#include "accesswriter.h"
#include "querydesigns.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

std::string translationFailure(const char *expression, bool condition)
{
    const QString text = QString::fromUtf8(expression);
    try {
        condition ? translateAccessCondition(text) : translateAccessExpression(text);
    } catch (const QueryError &e) {
        return e.description().toStdString();
    }
    return "(translated)";
}

TEST(FunctionCalls, WrongArgumentCountsFailWithAccessMessage)
{
    const char *const expressions[] = {
        "Left()", "Mid([Name])", "IIf([a])", "IIf(1,2,3,4)", "Date(1)", "Nz()", "Switch(1)", "Replace(\"a\",\"b\")",
        "Sum()", "Count(1,2)", "First()", "StDev(1,2)", "Left$()", "Format([x],\"a\",\"b\")",
        // The whole expression is named, not the call alone.
        "1 + Len()", "Trim([a]) & UCase([b], [c])",
    };
    for (const char *e : expressions) {
        const std::string expected = "Wrong number of arguments used with function in query expression '" +
                                     std::string(e) + "'.";
        EXPECT_EQ(translationFailure(e, false), expected) << e;
        EXPECT_EQ(translationFailure(e, true), expected) << e;
    }
}

TEST(FunctionCalls, MalformedExpressionsFailToTranslate)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", "Syntax error in the expression near \"\"."},
        {"()", "Syntax error in the expression near \")\"."},
        {"(())", "Syntax error in the expression near \")\"."},
        {"Left(())", "Syntax error in the expression near \")\"."},
        {"1 +", "Syntax error in the expression near \"\"."},
        {"And 1", "Syntax error in the expression near \"1\"."},
        {"= 2", "Syntax error in the expression near \"=\"."},
        {"[a] Like", "Syntax error in the expression near \"\"."},
        {"Left(,1)", "Syntax error in the expression near \",\"."},
        {"Mid(\"abc\",)", "Syntax error in the expression near \")\"."},
        {"NoSuch(1)", "Undefined function 'NoSuch' in expression."},
        {"Jet_Truth(1)", "Undefined function 'Jet_Truth' in expression."},
    };
    for (const auto &[expression, message] : cases) {
        EXPECT_EQ(translationFailure(expression, false), message) << expression;
        EXPECT_EQ(translationFailure(expression, true), message) << expression;
    }
}

// Nesting deep enough to overflow the stack is refused; the nesting of real
// queries translates.
TEST(FunctionCalls, DeepNestingIsRefusedBeforeItOverflows)
{
    const auto nested = [](const char *open, int levels, const char *inner, const char *close) {
        return QString::fromUtf8(open).repeated(levels) + QString::fromUtf8(inner) + QString::fromUtf8(close).repeated(levels);
    };
    const QString refused[] = {nested("(", 5000, "1", ")"), nested("Left$(", 3000, "[a]", ",1)"),
                               nested("Not ", 5000, "[a]", ""), nested("-", 5000, "1", "")};
    for (const QString &e : refused) {
        const std::string expected = "Expression too complex in query expression '" + e.toStdString() + "'.";
        EXPECT_EQ(translationFailure(e.toUtf8().constData(), false), expected) << e.left(20).toStdString();
        EXPECT_EQ(translationFailure(e.toUtf8().constData(), true), expected) << e.left(20).toStdString();
    }
    const QString translated[] = {nested("(", 60, "1", ")"), nested("Left(", 60, "[a]", ",1)"), nested("Not ", 60, "[a]", ""),
                                  nested("-", 60, "1", "")};
    for (const QString &e : translated)
        EXPECT_EQ(translationFailure(e.toUtf8().constData(), true), "(translated)") << e.left(20).toStdString();
}

// Subqueries translated within subqueries share the limit through the
// context's count: their parsers recurse on one stack.
TEST(FunctionCalls, DeepSubqueriesAreRefusedBeforeTheyOverflow)
{
    int nesting = 0;
    TranslationContext context;
    context.nesting = &nesting;
    context.subquery = [&context](const QString &inner) {
        const qsizetype where = inner.indexOf(QStringLiteral("WHERE "));
        return QStringLiteral("SELECT 1 WHERE ") + translateAccessCondition(inner.mid(where + 6), context);
    };
    const QString deepest = QStringLiteral("Exists (SELECT 1 FROM T WHERE ").repeated(5000) + QStringLiteral("1") +
                            QStringLiteral(")").repeated(5000);
    try {
        translateAccessCondition(deepest, context);
        ADD_FAILURE() << "translated";
    } catch (const QueryError &e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Expression too complex in query expression")))
            << e.description().left(80).toStdString();
    }
    EXPECT_EQ(nesting, 0) << "every level is given back, a failed one too";
    const QString nested = QStringLiteral("Exists (SELECT 1 FROM T WHERE ").repeated(20) + QStringLiteral("1") +
                           QStringLiteral(")").repeated(20);
    EXPECT_NO_THROW(translateAccessCondition(nested, context));
}

// A connection with the functions registered.
class SqliteCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &mDb), SQLITE_OK);
        registerJetFunctions(mDb);
    }
    void TearDown() override { sqlite3_close(mDb); }

    // The first row's first value as text ("NULL" for Null), or "error: "
    // and SQLite's message.
    std::string run(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(mDb, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return "prepare: " + std::string(sqlite3_errmsg(mDb));
        std::string out;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            out = text ? std::string(text, size_t(sqlite3_column_bytes(stmt, 0))) : "NULL";
        } else if (rc != SQLITE_DONE) {
            out = "error: " + std::string(sqlite3_errmsg(mDb));
        }
        sqlite3_finalize(stmt);
        return out;
    }
    std::string runExpression(const char *expression)
    {
        return run(QStringLiteral("SELECT ") + translateAccessExpression(QString::fromUtf8(expression)));
    }

    sqlite3 *mDb = nullptr;
};

// SQL can call any registered function with any number of arguments ("f(*)"
// is a call with none); each refuses a count outside its bounds before it
// reads an argument.
TEST_F(SqliteCalls, EveryFunctionRefusesCallsWithTooFewOrTooManyArguments)
{
    int checked = 0;
    for (const AccessFunction &f : accessFunctions()) {
        if (f.kind == FunctionKind::SqliteAggregate)
            continue;
        const QString name = QString::fromLatin1(f.sqlName);
        const QString takes = f.minArgs == f.maxArgs ? QString::number(f.minArgs)
                                                     : QStringLiteral("%1 to %2").arg(f.minArgs).arg(f.maxArgs);
        for (const int count : {f.minArgs - 1, f.maxArgs + 1}) {
            if (count < 0)
                continue;
            QStringList args;
            for (int i = 0; i < count; ++i)
                args << QStringLiteral("1");
            const QString call = count == 0 ? name + QStringLiteral("(*)")
                                            : QStringLiteral("%1(%2)").arg(name, args.join(QLatin1Char(',')));
            const std::string expected = QStringLiteral("error: Wrong number of arguments used with function %1: "
                                                        "%2 given, it takes %3.")
                                             .arg(QLatin1String(f.name))
                                             .arg(count)
                                             .arg(takes)
                                             .toStdString();
            EXPECT_EQ(run(QStringLiteral("SELECT ") + call), expected) << call.toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 80);
}

// What translations that pass can still leave wrong: a star where a value
// belongs.
TEST_F(SqliteCalls, StarArgumentsFailWhenRun)
{
    EXPECT_EQ(run(QStringLiteral("SELECT 1 WHERE ") + translateAccessCondition(QStringLiteral("*"))),
              "error: Wrong number of arguments used with function jet_truth: 0 given, it takes 1.");
    EXPECT_EQ(runExpression("Len(*)"), "error: Wrong number of arguments used with function Len: 0 given, it takes 1.");
    EXPECT_EQ(run(QStringLiteral("SELECT ") + translateAccessExpression(QStringLiteral("First(*)"))),
              "error: Wrong number of arguments used with function First: 0 given, it takes 1.");
}

// Arguments out of range give VBA's errors, and texts that would grow past
// 2^24 characters are refused before they are built.
TEST_F(SqliteCalls, ArgumentsOutOfRangeGiveVbaErrors)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Space(-1)", "Invalid procedure call or argument."},
        {"Space(1E+100)", "Overflow."},
        {"Space(100000000)", "Out of string space."},
        {"String(10^12,\"x\")", "Overflow."},
        {"String(2147483647,\"x\")", "Out of string space."},
        {"String(3,\"\")", "Invalid procedure call or argument."},
        {"Left(\"abc\",-1)", "Invalid procedure call or argument."},
        {"Right(\"abc\",-1)", "Invalid procedure call or argument."},
        {"Left(\"abc\",Null)", "Invalid use of Null."},
        {"Mid(\"abc\",0)", "Invalid procedure call or argument."},
        {"Mid(\"abc\",1,-1)", "Invalid procedure call or argument."},
        {"Mid(\"abc\",1E+300)", "Overflow."},
        {"Chr(70000)", "Invalid procedure call or argument."},
        {"Chr(-1)", "Invalid procedure call or argument."},
        {"InStr(0,\"abc\",\"b\")", "Invalid procedure call or argument."},
        {"InStrRev(\"abc\",\"b\",-5)", "Invalid procedure call or argument."},
        {"Replace(String(10000000,\"a\"),\"a\",\"bb\")", "Out of string space."},
        {"Space(16777216) & \"x\"", "Out of string space."},
        {"StrConv(\"a\",1E+20)", "Overflow."},
        {"CInt(40000)", "Overflow."},
        {"CLng(-1E+300)", "Overflow."},
        {"CCur(1E+16)", "Overflow."},
        {"Val(\"1E999\")", "Overflow."},
        {"Round(1.5,-1)", "Invalid procedure call or argument."},
        {"Sqr(-1)", "Invalid procedure call or argument."},
        {"Exp(1000)", "Overflow."},
        {"(-8)^(1/3)", "Invalid procedure call or argument."},
        {"10^400", "Overflow."},
        {"1E+300 \\ -1", "Overflow."},
        {"1E+300 Mod 7", "Overflow."},
        {"5 Mod 0", "Division by zero"},
        {"CDbl(\"inf\")", "Data type mismatch in criteria expression."},
        {"Year(1E+300)", "Overflow."},
        {"Hour(-1E+10)", "Overflow."},
        {"CDate(\"1/1/0050\")", "Overflow."},
        {"DateAdd(\"yyyy\",1E+15,#1/1/2000#)", "Invalid procedure call or argument."},
        {"DateAdd(\"d\",4000000,#1/1/2000#)", "Invalid procedure call or argument."},
        {"DateAdd(\"s\",-1E+11,#1/1/2000#)", "Invalid procedure call or argument."},
        {"DateSerial(1E+10,1,1)", "Overflow."},
        {"DateSerial(9999,12,32)", "Invalid procedure call or argument."},
        {"TimeSerial(40000,0,0)", "Overflow."},
        {"Weekday(#1/1/2000#,1E+10)", "Overflow."},
        {"Weekday(#1/1/2000#,9)", "Invalid procedure call or argument."},
        {"MonthName(1E+20)", "Overflow."},
        {"WeekdayName(1,False,1E+20)", "Overflow."},
        {"\"a\" Like \"[z-a]\"", "Invalid pattern string."},
        {"Format(#1/1/2000#,String(2000,\"y\"))", "Invalid procedure call or argument."},
    };
    for (const auto &[expression, message] : cases)
        EXPECT_EQ(runExpression(expression), "error: " + std::string(message)) << expression;
}

// The edges of the checks still give Access's values.
TEST_F(SqliteCalls, ValuesAtTheEdgesOfTheChecks)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Len(Space(0)) & Len(Space(16777216))", "016777216"},
        {"Left(\"abc\",2147483647) & Mid(\"abc\",4) & \"|\" & Mid(\"abc\",2,1000)", "abc|bc"},
        {"String(2,321) & Chr(65)", "AAA"},
        {"Replace(\"abc\",\"\",\"x\")", "abc"},
        {"Trim(\"  a b  \") & \"|\" & LTrim(\"  a \") & \"|\" & RTrim(\"  a \")", "a b|a |  a"},
        {"CInt(32767.4) & \",\" & CInt(-32768) & \",\" & CInt(2.5)", "32767,-32768,2"},
        {"9223372036854775807 + 1", "9.22337203685478e+18"},
        {"Choose(1E+300,\"a\")", "NULL"},
        {"Round(2.5) & \",\" & Round(1.23456,400)", "2,1.23456"},
        {"Year(DateSerial(23,1,1)) & \",\" & Year(DateSerial(99,1,1))", "2023,1999"},
        {"Year(DateAdd(\"yyyy\",7999,#1/1/2000#))", "9999"},
        {"InStr(10,\"abc\",\"b\") & InStr(\"abc\",\"\")", "01"},
    };
    for (const auto &[expression, value] : cases)
        EXPECT_EQ(runExpression(expression), value) << expression;
}

// A saved query holding such a call fails to run, with the reason.
TEST(FunctionCallsInQueries, QueriesWithBrokenCallsFailNotCrash)
{
    DatabaseDesign design = salesDatabase();
    design.tables[0].rows = {{qint64(1), QStringLiteral("Ann"), QStringLiteral("Paris")}};
    const std::pair<const char *, const char *> columns[] = {
        {"No Arguments", "Left()"},
        {"Star Argument", "Len(*)"},
        {"Negative Space", "Space(-1)"},
        {"Huge String", "String(10^12,\"x\")"},
        {"Mid At Zero", "Mid([Name],0)"},
    };
    for (const auto &[name, expression] : columns) {
        QueryDesign q = queryDesign(name, QueryDesign::Kind::Select);
        q.tables = {{QStringLiteral("Customers"), {}, {}}};
        q.columns = {{QString::fromUtf8(expression), QStringLiteral("V"), {}, 0}};
        design.queries.push_back(q);
    }
    // Derived tables within derived tables, deeper than a stack holds.
    QueryDesign deep = queryDesign("Deep Derived", QueryDesign::Kind::Union);
    deep.unionParts = {QStringLiteral("SELECT * FROM (").repeated(3000) + QStringLiteral("SELECT Name FROM Customers") +
                           QStringLiteral(") AS x").repeated(3000),
                       QStringLiteral("SELECT Name FROM Customers")};
    design.queries.push_back(deep);
    QueryDesign starWhere = queryDesign("Star Where", QueryDesign::Kind::Select);
    starWhere.tables = {{QStringLiteral("Customers"), {}, {}}};
    starWhere.columns = {{QStringLiteral("Name"), {}, {}, 0}};
    starWhere.where = QStringLiteral("*");
    design.queries.push_back(starWhere);

    QTemporaryDir dir;
    const auto database = Database::open(writeDesign(dir, QStringLiteral("calls.mdb"), design));
    QueryRunner runner(*database);
    const std::pair<const char *, const char *> expected[] = {
        {"No Arguments", "Wrong number of arguments used with function in query expression 'Left()'."},
        {"Star Argument", "Wrong number of arguments used with function Len: 0 given, it takes 1."},
        {"Negative Space", "Invalid procedure call or argument."},
        {"Huge String", "Overflow."},
        {"Mid At Zero", "Invalid procedure call or argument."},
        {"Star Where", "Wrong number of arguments used with function jet_truth: 0 given, it takes 1."},
        {"Deep Derived", "Query is too complex."},
    };
    for (const auto &[name, message] : expected) {
        QString failure = QStringLiteral("(ran)");
        try {
            runner.run(QString::fromUtf8(name), [](const QStringList &, const QueryValues &) {});
        } catch (const RuntimeError &e) {
            failure = e.description();
        }
        EXPECT_TRUE(failure.contains(QString::fromUtf8(message))) << name << ": " << failure.toStdString();
    }
}

// A damaged MSysQueries can join a table that the query's table rows do not
// list; the query fails as Access's JOIN would.
TEST(FunctionCallsInQueries, AJoinOfAnUnlistedTableFails)
{
    DatabaseDesign design = salesDatabase();
    QueryDesign q = queryDesign("Lost Join", QueryDesign::Kind::Select);
    q.tables = {{QStringLiteral("Customers"), {}, {}}};
    q.columns = {{QStringLiteral("Name"), {}, {}, 0}};
    q.joins = {{QueryJoin::Inner, QStringLiteral("Customers"), QStringLiteral("Nowhere"),
                QStringLiteral("Customers.ID = Nowhere.ID")}};
    design.queries = {q};
    QTemporaryDir dir;
    const auto database = Database::open(writeDesign(dir, QStringLiteral("join.mdb"), design));
    QueryRunner runner(*database);
    QString failure = QStringLiteral("(ran)");
    try {
        runner.run(QStringLiteral("Lost Join"), [](const QStringList &, const QueryValues &) {});
    } catch (const RuntimeError &e) {
        failure = e.description();
    }
    EXPECT_EQ(failure, QStringLiteral("Syntax error in JOIN operation."));
}

} // namespace
} // namespace quarrow::test
