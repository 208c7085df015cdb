// Protected files in a search run: the passwords the run holds, the ones a
// sink gives when asked, and what is reported when none fits.

#include "searchfixtures.h"

#include "search/passwordkeeper.h"
#include "search/searchrun.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

// A Jet 4 file whose one table holds "needle", protected by `password`
// (none: not protected).
DatabaseDesign protectedDatabase(const QString &password)
{
    DatabaseDesign design;
    design.format = AccessFormat::Jet4;
    TableDesign table;
    table.name = QStringLiteral("Notes");
    table.columns = {{QStringLiteral("Text"), ColumnType::Text}};
    table.rows = {{QStringLiteral("a needle here")}};
    design.tables = {table};
    design.password = password;
    return design;
}

// Records events and answers password questions from a script.
class AskingSink : public test::RecordingEvents
{
public:
    struct Question
    {
        int index;
        bool again;
    };

    std::optional<SecretText> passwordFor(int index, const QString &, bool again) override
    {
        questions.push_back({index, again});
        if (answers.empty())
            return std::nullopt;
        const QString answer = answers.front();
        answers.erase(answers.begin());
        if (answer.isNull())
            return std::nullopt;
        return SecretText(answer);
    }

    std::vector<QString> answers; // a null text is Skip
    std::vector<Question> questions;
};

SearchOptions needleOptions()
{
    SearchOptions options;
    options.term = QStringLiteral("needle");
    return options;
}

class PasswordRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plain = test::writeFixture(dir, QStringLiteral("plain.mdb"), protectedDatabase({}));
        first = test::writeFixture(dir, QStringLiteral("first.mdb"), protectedDatabase(QStringLiteral("Secret1")));
        second = test::writeFixture(dir, QStringLiteral("second.mdb"), protectedDatabase(QStringLiteral("Secret1")));
        other = test::writeFixture(dir, QStringLiteral("other.mdb"), protectedDatabase(QStringLiteral("Other2")));
    }

    void run(const QStringList &paths, AskingSink &sink, PasswordKeeper *keeper, int jobs = 2)
    {
        const SearchOptions options = needleOptions();
        SearchRun::run(paths, [&] { return options; }, sink, jobs, nullptr, keeper);
    }

    static QStringList filesWithHits(const AskingSink &sink)
    {
        QStringList files;
        for (const HitRow &row : sink.hitRows())
            files << row.file;
        return files;
    }

    QTemporaryDir dir;
    QString plain, first, second, other;
};

TEST_F(PasswordRunTest, WithoutAKeeperProtectedFilesAreRefusedAndNobodyIsAsked)
{
    AskingSink sink;
    sink.answers = {QStringLiteral("Secret1")};
    run({plain, first}, sink, nullptr);
    EXPECT_EQ(filesWithHits(sink), QStringList{plain});
    ASSERT_EQ(sink.failures().size(), 1u);
    EXPECT_TRUE(sink.failures()[0].description.contains(first));
    EXPECT_TRUE(sink.questions.empty());
}

TEST_F(PasswordRunTest, TheKeepersPasswordsAreTriedInOrderBeforeAnyoneIsAsked)
{
    PasswordKeeper keeper;
    keeper.add(u"wrong");
    keeper.add(u"Secret1");
    AskingSink sink;
    run({plain, first, other, second}, sink, &keeper);
    EXPECT_EQ(filesWithHits(sink), (QStringList{plain, first, second}));
    // Only the file no kept password opens asks, and once: the sink skips it.
    ASSERT_EQ(sink.questions.size(), 1u);
    EXPECT_EQ(sink.questions[0].index, 2);
    ASSERT_EQ(sink.failures().size(), 1u);
    const QString description = sink.failures()[0].description;
    EXPECT_TRUE(description.contains(other)) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("did not accept"))) << description.toStdString();
    EXPECT_FALSE(description.contains(QStringLiteral("Secret1")));
    EXPECT_FALSE(description.contains(QStringLiteral("wrong")));
}

TEST_F(PasswordRunTest, AWrongAnswerAsksAgainAndTheRightOneIsKeptForLaterFiles)
{
    struct Case
    {
        const char *name;
        std::vector<QString> answers;
        QStringList hits;
        std::vector<bool> againFlags; // of the questions, in order
        size_t failures;
    };
    const std::vector<Case> cases = {
        {"wrong, then right", {QStringLiteral("Secret"), QStringLiteral("Secret1")}, {}, {false, true}, 0},
        {"case matters", {QStringLiteral("secret1"), QString()}, {}, {false, true}, 2},
        {"skipped at once", {QString()}, {}, {false}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PasswordKeeper keeper;
        AskingSink sink;
        sink.answers = c.answers;
        // Both files are searched ahead by two workers with no password;
        // the second, with the same password, needs no question of its own
        // once the first was opened.
        run({first, second}, sink, &keeper);
        std::vector<bool> again;
        for (const auto &q : sink.questions)
            again.push_back(q.again);
        if (c.failures == 0) {
            EXPECT_EQ(filesWithHits(sink), (QStringList{first, second}));
            EXPECT_EQ(again, c.againFlags);
            EXPECT_TRUE(sink.failures().empty());
        } else {
            EXPECT_TRUE(filesWithHits(sink).isEmpty());
            EXPECT_EQ(sink.failures().size(), c.failures);
            // The first file's questions, then the second's (or the wrong
            // one kept is tried on it, and it asks once).
            ASSERT_GE(again.size(), c.againFlags.size());
            EXPECT_EQ(std::vector<bool>(again.begin(), again.begin() + long(c.againFlags.size())), c.againFlags);
            for (const Failure &f : sink.failures())
                EXPECT_FALSE(f.description.contains(QStringLiteral("ecret"))) << f.description.toStdString();
        }
    }
}

TEST(PasswordKeeper, KeepsEachPasswordOnceInOrderAndForgetsOnClear)
{
    PasswordKeeper keeper;
    keeper.add(u"b");
    keeper.add(u"a");
    keeper.add(u"b");
    keeper.add(u"");
    const std::vector<SecretText> kept = keeper.snapshot();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].view(), u"b");
    EXPECT_EQ(kept[1].view(), u"a");
    keeper.clear();
    EXPECT_EQ(keeper.count(), 0);
}

TEST(SecretText, CopiesAreIndependentAndWipingEmptiesIt)
{
    SecretText a(u"s3cret");
    SecretText b = a;
    a.wipe();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(b.view(), u"s3cret");
    SecretText c = std::move(b);
    EXPECT_TRUE(b.isEmpty()); // NOLINT(bugprone-use-after-move): a move leaves nothing behind
    EXPECT_EQ(c.view(), u"s3cret");
}

} // namespace
} // namespace quarrow
