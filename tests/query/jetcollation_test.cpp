// Text in Access's General sort order: the collation JET through SQLite, and
// saved queries that sort, group and compare text.

#include "access/database.h"
#include "printers.h"
#include "query/jetcollation.h"
#include "query/queryrunner.h"
#include "querydesigns.h"
#include "queryrows.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <thread>
#include <vector>

namespace quarrow::test {
namespace {

// An in-memory SQLite connection with JET and a table `t` of texts under it.
class Connection
{
public:
    Connection()
    {
        sqlite3_open(":memory:", &mDb);
        registerJetCollation(mDb);
        exec("CREATE TABLE t (s TEXT COLLATE JET)");
    }
    ~Connection() { sqlite3_close(mDb); }

    void exec(const std::string &sql)
    {
        char *error = nullptr;
        sqlite3_exec(mDb, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(error, nullptr) << sql << ": " << error;
        sqlite3_free(error);
    }
    void insert(const std::vector<std::string> &texts)
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(mDb, "INSERT INTO t VALUES (?)", -1, &stmt, nullptr);
        for (const std::string &text : texts) {
            sqlite3_bind_text(stmt, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    }
    // The first column of every row, as text.
    std::vector<std::string> column(const std::string &sql, const std::string &a = {},
                                    const std::string &b = {})
    {
        sqlite3_stmt *stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(mDb, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
            << sqlite3_errmsg(mDb);
        sqlite3_bind_text(stmt, 1, a.data(), int(a.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, b.data(), int(b.size()), SQLITE_TRANSIENT);
        std::vector<std::string> out;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                             size_t(sqlite3_column_bytes(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3 *mDb = nullptr;
};

enum class Order { Less, Equal };

struct OrderCase
{
    const char *first;
    const char *second;
    Order order;
};

// Each pair as Access orders it: the first before the second, or both equal.
const OrderCase kOrderCases[] = {
    // Accented letters beside their plain letters; accents count only where
    // the letters tie, from the left.
    {"Århus", "Zaandam", Order::Less},
    {"São Paulo", "Sydney", Order::Less},
    {"Pâté chinois", "Pavlova", Order::Less},
    {"Cafe", "Café", Order::Less},
    {"Café", "Cafes", Order::Less},
    {"cote", "coté", Order::Less},
    {"coté", "côte", Order::Less},
    {"côte", "côté", Order::Less},
    {"é", "e\xCC\x81", Order::Equal}, // precomposed and with a combining accent
    {"Ølstykke", "Paris", Order::Less},
    // Case is ignored, with or without accents, in any script.
    {"abc", "ABC", Order::Equal},
    {"ÉCOLE", "école", Order::Equal},
    {"ΑΘΉΝΑ", "αθήνα", Order::Equal},
    {"БОРЕЙ", "борей", Order::Equal},
    // Letters Access takes as two.
    {"Straße", "STRASSE", Order::Equal},
    {"Æble", "aeble", Order::Equal},
    {"Œuvre", "oeuvre", Order::Equal},
    // Spaces and punctuation before digits, digits before letters.
    {"Ann Arbor", "Annecy", Order::Less},
    {"New York", "Newark", Order::Less},
    {"", " ", Order::Less},
    {" z", "a", Order::Less},
    {"abc", "abc ", Order::Less},
    {"(none)", "0 items", Order::Less},
    {"#1", "$1", Order::Less},
    {"a.b", "a/b", Order::Less},
    {"_x", "~x", Order::Less},
    {"~x", "+x", Order::Less},
    {"+x", "=x", Order::Less},
    {">x", "0", Order::Less},
    {"a!", "a1", Order::Less},
    // Digits one by one, not as numbers; superscripts as digits.
    {"10", "9", Order::Less},
    {"9", "A", Order::Less},
    {"2", "²", Order::Equal},
    // Hyphens and apostrophes count only where all else ties: an earlier one
    // first, an apostrophe before a hyphen.
    {"coop", "co-op", Order::Less},
    {"co-op", "Coopers", Order::Less},
    {"co-op", "CO-OP", Order::Equal},
    {"co'op", "co-op", Order::Less},
    {"co-op", "coo-p", Order::Less},
    {"co-op", "co--op", Order::Less},
    {"Obrien", "O'Brien", Order::Less},
    {"O'Brien", "Obrigado", Order::Less},
    {"email", "e-mail", Order::Less},
    {"e-mail", "emails", Order::Less},
    {"", "-", Order::Less},
    {"'-", "-", Order::Less},
    {"1990-2000", "1990\u20132000", Order::Less}, // a hyphen before an en dash
    {"19902000", "1990\u20132000", Order::Less},
    {"ab", "a\001b", Order::Less},
    // Other scripts after Latin, in ICU's order of scripts; Cyrillic ё beside е,
    // й a letter of its own.
    {"Zebra", "Αθήνα", Order::Less},
    {"Ωμέγα", "Яблоко", Order::Less},
    {"елка", "ёлка", Order::Less},
    {"ёлка", "ель", Order::Less},
    {"иб", "йа", Order::Less},
    {"z", "中", Order::Less},
    {"中国", "中国", Order::Equal},
    // Empty text first.
    {"", "a", Order::Less},
    {"", "", Order::Equal},
};

TEST(JetCollationTest, ComparesPairsAsAccessDoes)
{
    Connection db;
    for (const OrderCase &c : kOrderCases) {
        const auto compare = [&](const char *sql) {
            return db.column(std::string("SELECT ") + sql, c.first, c.second).at(0);
        };
        const bool equal = c.order == Order::Equal;
        EXPECT_EQ(compare("?1 = ?2 COLLATE JET"), equal ? "1" : "0")
            << c.first << " = " << c.second;
        EXPECT_EQ(compare("?1 < ?2 COLLATE JET"), equal ? "0" : "1")
            << c.first << " < " << c.second;
        EXPECT_EQ(compare("?2 < ?1 COLLATE JET"), "0") << c.second << " < " << c.first;
    }
}

TEST(JetCollationTest, SortsAndGroupsAList)
{
    Connection db;
    db.insert({"Zaandam", "Aachen", "Århus", "Sydney", "São Paulo", "Annecy", "Ann Arbor", "coop",
               "Coopers", "co-op", "ANNECY", "Pavlova", "Pâté chinois", "10 Downing St", "9 Elms",
               ""});
    // Equal texts (ANNECY, Annecy) in the binary order of the second key.
    const std::vector<std::string> sorted = {
        "",        "10 Downing St", "9 Elms", "Aachen", "Ann Arbor", "ANNECY",
        "Annecy",  "Århus",         "coop",   "co-op",  "Coopers",   "Pâté chinois",
        "Pavlova", "São Paulo",     "Sydney", "Zaandam"};
    EXPECT_EQ(db.column("SELECT s FROM t ORDER BY s, s COLLATE BINARY"), sorted);
    EXPECT_EQ(db.column("SELECT count(*) FROM (SELECT DISTINCT s FROM t)").at(0), "15");
    EXPECT_EQ(db.column("SELECT min(s) || '|' || max(s) FROM t WHERE s <> ''").at(0),
              "10 Downing St|Zaandam");
}

// Each connection compares with a collator and buffers of its own: threads
// sorting on their own connections at once get the order one thread gets.
TEST(JetCollationTest, SortsOnSeveralThreadsAtOnce)
{
    std::vector<std::string> cities;
    for (const char *city : {"Zaandam", "Århus", "São Paulo", "Sydney", "Köln", "København",
                             "co-op", "coop", "Сан-Франциско", "Сандвикен", "Genève", "Graz"}) {
        for (const char *place : {"", " Nord-Øst", " Süd", " Centre-Ville"})
            cities.push_back(city + std::string(place));
    }
    const std::string sql =
        "SELECT group_concat(s, '|') FROM (SELECT s FROM t ORDER BY s, s COLLATE BINARY)";
    Connection alone;
    alone.insert(cities);
    const std::string expected = alone.column(sql).at(0);
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string &result : results) {
        threads.emplace_back([&] {
            Connection db;
            for (int round = 0; round < 500; ++round) {
                db.exec("DELETE FROM t");
                db.insert(cities);
                const std::string sorted = db.column(sql).at(0);
                if (sorted != expected)
                    result = sorted;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string &result : results)
        EXPECT_EQ(result, "");
}

// Every printable ASCII character, equal letters tied by their binary order:
// Access's order. The apostrophe and the hyphen, set apart, come first, as
// an empty text would.
TEST(JetCollationTest, OrdersAsciiAsAccess)
{
    Connection db;
    std::vector<std::string> chars;
    for (char c = 0x20; c < 0x7F; ++c)
        chars.emplace_back(1, c);
    db.insert(chars);
    std::string order;
    for (const std::string &s : db.column("SELECT s FROM t ORDER BY s, s COLLATE BINARY"))
        order += s;
    EXPECT_EQ(order, "'- !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>0123456789"
                     "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz");
}

// Two ASCII texts compare without ICU; the order must be the one ICU gives,
// which a text beyond ASCII gets. A soft hyphen is ignored by both orders
// and makes a text non-ASCII: every pair must compare the same with one.
TEST(JetCollationTest, AsciiTextsCompareAsTheyWouldBeyondAscii)
{
    Connection db;
    std::vector<std::string> texts;
    for (int c = 1; c < 0x80; ++c)
        texts.emplace_back(1, char(c));
    const std::string pairs = " \t-'!#+0aAzZ_~";
    for (char x : pairs) {
        for (char y : pairs)
            texts.push_back(std::string{x, y, 'a'});
    }
    db.insert(texts);
    db.exec("CREATE TABLE u AS SELECT s AS plain, s || char(173) AS soft FROM t");
    const auto differing =
        db.column("SELECT hex(plain) || ' vs ' || hex(b.s) FROM u, t AS b "
                  "WHERE (plain > b.s COLLATE JET) - (plain < b.s COLLATE JET) <> "
                  "(soft > b.s COLLATE JET) - (soft < b.s COLLATE JET) LIMIT 5");
    EXPECT_TRUE(differing.empty()) << differing.front();
}

// Saved queries over a written file: ORDER BY, GROUP BY, = in WHERE and
// StrComp.
class TextOrderQueryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseDesign design;
        TableDesign places;
        places.name = QStringLiteral("Places");
        places.columns = {column(QStringLiteral("ID"), ColumnType::Long),
                          column(QStringLiteral("City"), ColumnType::Text)};
        int id = 0;
        for (const char *city : {"Zaandam", "Århus", "Annecy", "Ann Arbor", "São Paulo", "Sydney",
                                 "Århus", "co-op", "coop", "Sao Paulo", "ANNECY"})
            places.rows.push_back({qint64(++id), QString::fromUtf8(city)});
        design.tables = {places};

        QueryDesign sorted = queryDesign("Sorted", QueryDesign::Kind::Select);
        sorted.tables = {{QStringLiteral("Places"), {}, {}}};
        sorted.columns = {{QStringLiteral("City"), {}, {}, 0}};
        sorted.where = QStringLiteral("ID <= 9");
        sorted.orderBy = {{QStringLiteral("City"), false}, {QStringLiteral("ID"), false}};
        QueryDesign counted = queryDesign("Counted", QueryDesign::Kind::Select);
        counted.tables = sorted.tables;
        counted.columns = {{QStringLiteral("City"), {}, {}, 0},
                           {QStringLiteral("Count(ID)"), QStringLiteral("N"), {}, 0}};
        counted.where = QStringLiteral("City Like \"S*\" Or City Like \"?rhus\"");
        counted.groupBy = {{QStringLiteral("City"), {}, {}, 0}};
        counted.orderBy = {{QStringLiteral("City"), false}};
        QueryDesign named = queryDesign("Named", QueryDesign::Kind::Select);
        named.tables = sorted.tables;
        named.columns = {{QStringLiteral("ID"), {}, {}, 0}};
        named.where =
            QStringLiteral("City = \"annecy\" Or City = \"Sao Paulo\" Or City = \"coop\"");
        named.orderBy = {{QStringLiteral("ID"), false}};
        QueryDesign compared = queryDesign("Compared", QueryDesign::Kind::Select);
        compared.tables = sorted.tables;
        compared.columns = {
            {QStringLiteral("City"), {}, {}, 0},
            {QStringLiteral("StrComp([City], \"Sydney\")"), QStringLiteral("Text"), {}, 0},
            {QStringLiteral("StrComp([City], \"sydney\", 0)"), QStringLiteral("Binary"), {}, 0}};
        compared.where = QStringLiteral("ID In (2, 5, 6)");
        compared.orderBy = {{QStringLiteral("ID"), false}};
        QueryDesign distinct = queryDesign("Distinct Places", QueryDesign::Kind::Select);
        distinct.distinct = QStringLiteral("DISTINCT");
        distinct.tables = sorted.tables;
        distinct.columns = {{QStringLiteral("Trim([City])"), QStringLiteral("Place"), {}, 0}};
        distinct.where = QStringLiteral("City Like \"Ann*\"");
        QueryDesign unionQuery = queryDesign("Union Places", QueryDesign::Kind::Union);
        unionQuery.unionParts = {QStringLiteral("SELECT Trim([City]) AS Place FROM Places WHERE ID = 3"),
                                 QStringLiteral("SELECT UCase([City]) FROM Places WHERE ID = 3")};
        design.queries = {sorted, counted, named, compared, distinct, unionQuery};

        sDir = new QTemporaryDir;
        sDatabase =
            Database::open(writeDesign(*sDir, QStringLiteral("order.accdb"), design)).release();
        sRunner = new QueryRunner(*sDatabase);
    }
    static void TearDownTestSuite()
    {
        delete sRunner;
        delete sDatabase;
        delete sDir;
    }
    // Each row's values joined by spaces.
    static std::vector<QString> rows(const char *query)
    {
        std::vector<QString> out;
        for (const auto &row : collectRows(*sRunner, QLatin1String(query)).rows) {
            QStringList values;
            for (const auto &value : row)
                values << value.value_or(QStringLiteral("(null)"));
            out.push_back(values.join(QLatin1Char(' ')));
        }
        return out;
    }

    static QTemporaryDir *sDir;
    static Database *sDatabase;
    static QueryRunner *sRunner;
};

QTemporaryDir *TextOrderQueryTest::sDir = nullptr;
Database *TextOrderQueryTest::sDatabase = nullptr;
QueryRunner *TextOrderQueryTest::sRunner = nullptr;

TEST_F(TextOrderQueryTest, OrderByPutsAccentsBesideTheirLetters)
{
    const std::vector<QString> expected = {
        QStringLiteral("Ann Arbor"), QStringLiteral("Annecy"), QStringLiteral("Århus"),
        QStringLiteral("Århus"),     QStringLiteral("coop"),   QStringLiteral("co-op"),
        QStringLiteral("São Paulo"), QStringLiteral("Sydney"), QStringLiteral("Zaandam")};
    EXPECT_EQ(rows("Sorted"), expected);
}

TEST_F(TextOrderQueryTest, GroupByAndEqualityIgnoreCaseButNotAccents)
{
    const std::vector<QString> counted = {QStringLiteral("Århus 2"), QStringLiteral("Sao Paulo 1"),
                                          QStringLiteral("São Paulo 1"),
                                          QStringLiteral("Sydney 1")};
    EXPECT_EQ(rows("Counted"), counted);
    const std::vector<QString> named = {QStringLiteral("3"), QStringLiteral("9"),
                                        QStringLiteral("10"), QStringLiteral("11")};
    EXPECT_EQ(rows("Named"), named);
}

// "Annecy" and "ANNECY" are one text, computed or not.
TEST_F(TextOrderQueryTest, DistinctAndUnionTellComputedTextsApartAsAccessDoes)
{
    const std::vector<QString> places = rows("Distinct Places");
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].compare(QStringLiteral("annecy"), Qt::CaseInsensitive) == 0 ? places[1] : places[0],
              QStringLiteral("Ann Arbor"));
    EXPECT_EQ(rows("Union Places").size(), 1u);
}

TEST_F(TextOrderQueryTest, StrCompUsesTheOrderUnlessAskedForBinary)
{
    const std::vector<QString> compared = {QStringLiteral("Århus -1 1"),
                                           QStringLiteral("São Paulo -1 -1"),
                                           QStringLiteral("Sydney 0 -1")};
    EXPECT_EQ(rows("Compared"), compared);
}

} // namespace
} // namespace quarrow::test
