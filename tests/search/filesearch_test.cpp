#include "searchfixtures.h"

#include "accesswriter.h"
#include "damage.h"
#include "search/filesearch.h"

#include <QFile>

#include <set>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

class FileSearchTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sDir = new QTemporaryDir;
        sPath = test::writeFixture(*sDir, QStringLiteral("orders.mdb"), test::ordersDatabase());
    }
    static void TearDownTestSuite() { delete sDir; }

    test::RecordingEvents search(const SearchOptions &options, const QString &path = sPath)
    {
        TermMatcher matcher(options.activeTerms(), options.caseMode());
        test::RecordingEvents events;
        searchFile(path, options, matcher, events);
        return events;
    }
    static SearchOptions single(const QString &term)
    {
        SearchOptions o;
        o.term = term;
        return o;
    }
    HitRow row(const char *text, const char *table, const char *field) const
    {
        return {sPath, QString::fromUtf8(text), QString::fromUtf8(table), QString::fromUtf8(field)};
    }

    static QTemporaryDir *sDir;
    static QString sPath;
};

QTemporaryDir *FileSearchTest::sDir = nullptr;
QString FileSearchTest::sPath;

TEST_F(FileSearchTest, NameRowComesBeforeValueRowsInRecordAndFieldOrder)
{
    const auto events = search(single(QStringLiteral("ORD")));
    EXPECT_EQ(events.hitRows(),
              (std::vector<HitRow>{row("Empty order", "Empty order", "Table Name"),
                                   row("Odd]order", "Odd]order", "Table Name"),
                                   row("Orders", "Orders", "Table Name"),
                                   row("Ordered by john", "Orders", "Note")}));
}

TEST_F(FileSearchTest, TableWhoseNameBreaksTheSqlFailsAtOpenAndEndTest)
{
    const auto failures = search(single(QStringLiteral("zzz"))).failures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].location,
              QStringLiteral("in Tessaly2021/08/31.Form1.PushButton7_Click "));
    EXPECT_EQ(failures[0].step, 200);
    EXPECT_EQ(failures[1].step, 202);
}

TEST_F(FileSearchTest, ValueRules)
{
    struct Case
    {
        const char *name;
        SearchOptions options;
        std::vector<HitRow> expected;
    };
    SearchOptions multiple;
    multiple.mode = SearchOptions::TermMode::Multiple;
    multiple.terms = {QStringLiteral("pie"), QStringLiteral("apple")};
    SearchOptions exact = single(QStringLiteral("john"));
    exact.ignoreCase = false;
    SearchOptions none = single(QStringLiteral("john"));
    none.mode = SearchOptions::TermMode::None;
    SearchOptions systemOnly = single(QStringLiteral("logged"));
    systemOnly.systemTables = true;
    systemOnly.regularTables = false;

    const Case cases[] = {
        {"number as text",
         single(QStringLiteral("1")),
         {row("10", "Orders", "Amount"), row("110", "Orders", "Amount")}},
        {"zero is tested",
         single(QStringLiteral("0")),
         {row("10", "Orders", "Amount"), row("0", "Orders", "Amount"),
          row("110", "Orders", "Amount")}},
        {"every matching term adds a row, in term order",
         multiple,
         {row("apple pie", "Orders", "Note"), row("apple pie", "Orders", "Note")}},
        {"match case", exact, {row("Ordered by john", "Orders", "Note")}},
        {"no mode, no rows", none, {}},
        {"system tables only; MSysNavPane tables never read",
         systemOnly,
         {row("order logged", "MSysCustomLog", "Entry")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(search(c.options).hitRows(), c.expected) << c.name;
}

TEST_F(FileSearchTest, EmptyTermMatchesEveryNonEmptyValueAndName)
{
    const auto rows = search(single(QString())).hitRows();
    // Names of the three regular tables, and the seven non-empty values of
    // "Orders" (Null and empty text are never tested).
    std::vector<QString> texts;
    for (const HitRow &r : rows)
        texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<QString>{
                         QStringLiteral("Empty order"), QStringLiteral("Odd]order"),
                         QStringLiteral("Orders"), QStringLiteral("John Smith"),
                         QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("apple pie"),
                         QStringLiteral("110"), QStringLiteral("Ordered by john")}));
}

TEST_F(FileSearchTest, FileThatCannotBeOpenedGivesOneFailure)
{
    struct Case
    {
        const char *name;
        QByteArray bytes; // empty: the file does not exist
    };
    const Case cases[] = {
        {"missing", {}},
        {"not a database", QByteArray("just some text\n").repeated(300)},
        {"truncated", buildDatabase(test::ordersDatabase()).left(100)},
    };
    for (const Case &c : cases) {
        const QString path = sDir->filePath(QString::fromLatin1(c.name) + QStringLiteral(".mdb"));
        if (!c.bytes.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        const auto events = search(single(QStringLiteral("john")), path);
        const auto failures = events.failures();
        ASSERT_EQ(failures.size(), 1u) << c.name;
        EXPECT_EQ(failures[0].step, 158) << c.name;
        EXPECT_TRUE(failures[0].description.contains(path)) << c.name;
        EXPECT_TRUE(events.hitRows().empty()) << c.name;
    }
}


// Damage anywhere past the header must end in rows or in failures of the
// steps a search reports, and the run must go on: never a crash or a hang.
TEST(FileSearchDamage, DamagedFilesEndInRowsOrKnownFailureSteps)
{
    QTemporaryDir dir;
    DatabaseDesign database = test::ordersDatabase();
    TableDesign memos;
    memos.name = QStringLiteral("Memos");
    memos.columns = {{QStringLiteral("Body"), ColumnType::Memo}};
    for (int i = 0; i < 40; ++i)
        memos.rows.push_back({QStringLiteral("memo %1 ").arg(i).repeated(40 + i * 30)});
    database.tables.push_back(memos);
    const QByteArray good = buildDatabase(database);
    ASSERT_FALSE(good.isEmpty());
    const std::set<int> steps{158, 200, 202, 206, 242};
    SearchOptions options;
    options.term = QStringLiteral("o");
    options.systemTables = true;
    TermMatcher matcher(options.activeTerms(), options.caseMode());
    int failed = 0;
    for (quint32 seed = 1; seed <= 60; ++seed) {
        const QString path = dir.filePath(QStringLiteral("d%1.mdb").arg(seed));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(seed % 3 ? bitFlippedCopy(good, 40, seed, 4096)
                         : truncatedCopy(good, good.size() * seed / 61));
        f.close();
        test::RecordingEvents events;
        searchFile(path, options, matcher, events);
        for (const Failure &failure : events.failures()) {
            EXPECT_TRUE(steps.count(failure.step)) << failure.step;
            EXPECT_FALSE(failure.description.isEmpty());
            ++failed;
        }
    }
    EXPECT_GT(failed, 0) << "the damage should have been noticed somewhere";
}

} // namespace
} // namespace quarrow
