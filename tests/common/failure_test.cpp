/*
 * Tests the failure reporting. locationText builds a location prefix from a form name and a
 * procedure name. errorReportText joins a Failure's description, location, step and a support
 * request into one message. Trap runs numbered steps and turns any thrown exception into a
 * Failure, which it hands to a callback while later steps still run. Trap::run reports whether its
 * step finished, and Trap::test gives true when its condition throws, so a failed condition still
 * enters its branch.
 */
#include "failure.h"
#include "productconfig.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quarrow {
namespace {

TEST(ErrorReport, TextJoinsDescriptionLocationStepAndRequest)
{
    const Failure f{locationText(QStringLiteral("Form1"), QStringLiteral("PushButton10_Click")),
                    110, QStringLiteral("File not found")};
    // The location ends in a space, so errorReportText can put "at line" straight after it.
    EXPECT_EQ(f.location, QStringLiteral("in Tessaly2021/08/31.Form1.PushButton10_Click "));
    // The description and location are split by CR LF, but the step line ends in two bare CRs
    // before the support request.
    EXPECT_EQ(errorReportText(f),
              QStringLiteral("File not found\r\nin Tessaly2021/08/31.Form1.PushButton10_Click at "
                             "line 110\r\rPlease email screenshot of this message to ") +
                  product::supportEmail());
}

TEST(ErrorReport, EmptyDescriptionLeavesFirstLineEmpty)
{
    // {} gives an empty description, yet the report still starts with the CR LF separator.
    const Failure f{locationText(QStringLiteral("Form1"), QStringLiteral("Form_Load")), 152, {}};
    EXPECT_TRUE(errorReportText(f).startsWith(
        QStringLiteral("\r\nin Tessaly2021/08/31.Form1.Form_Load at line 152\r\r")));
}

TEST(ErrorReport, FolderScanLocationHasItsOwnPrefix)
{
    // A third argument replaces the prefix that stands before the folder and procedure names.
    EXPECT_EQ(locationText(QStringLiteral("AddFolder"), QStringLiteral("GetSubDirectories2016"),
                           QStringLiteral("OrvinTitle")),
              QStringLiteral("in OrvinTitle2021/08/31.AddFolder.GetSubDirectories2016 "));
}

class TrapTest : public ::testing::Test
{
protected:
    // The callback copies each reported Failure into failures, so tests can read them in report
    // order.
    Trap trap{QStringLiteral("in X.Y.Z "), [this](const Failure &f) { failures.push_back(f); }};
    std::vector<Failure> failures;
    std::vector<int> ran;

    // Throws a RuntimeError with the description "boom", which the trap catches like any other
    // exception.
    void fail() { throw RuntimeError(QStringLiteral("boom")); }
    // Gives only the step numbers of the reported failures, in the order they were reported.
    std::vector<int> steps() const
    {
        std::vector<int> s;
        for (const Failure &f : failures)
            s.push_back(f.step);
        return s;
    }
};

TEST_F(TrapTest, FailedStepIsReportedAndTheNextStepRuns)
{
    int value = 1;
    trap.run(100, [&] { ran.push_back(100); });
    trap.run(102, [&] {
        fail();
        value = 2; // never reached: the failed step leaves the old value
    });
    trap.run(104, [&] { ran.push_back(104); });
    EXPECT_EQ(value, 1);
    EXPECT_EQ(ran, (std::vector<int>{100, 104}));
    ASSERT_EQ(failures.size(), 1u);
    // The failure carries the trap's location, the step number passed to run and the exception's
    // description.
    EXPECT_EQ(failures[0], (Failure{QStringLiteral("in X.Y.Z "), 102, QStringLiteral("boom")}));
}

TEST_F(TrapTest, FailedConditionContinuesInsideTheConditional)
{
    // The what() text of a std::runtime_error also becomes the description, and a throwing
    // condition counts as true.
    if (trap.test(156, [&]() -> bool { throw std::runtime_error("bad test"); }))
        ran.push_back(158);
    if (trap.test(160, [] { return false; }))
        ran.push_back(162);
    EXPECT_EQ(ran, (std::vector<int>{158}));
    EXPECT_EQ(steps(), (std::vector<int>{156}));
    EXPECT_EQ(failures[0].description, QStringLiteral("bad test"));
}

TEST_F(TrapTest, LoopGoesOnWithNextStepAndReportsEveryPass)
{
    for (int pass = 0; pass < 3; ++pass) {
        // Every pass reports the failure again; the trap keeps no memory of earlier failures at
        // the same step.
        trap.run(164, [&] { fail(); });
        trap.run(166, [&] { ran.push_back(pass); });
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(steps(), (std::vector<int>{164, 164, 164}));
}

TEST_F(TrapTest, RecordWalkWhoseMoveFailsEndsAfterTheReport)
{
    int rows = 0;
    // A cursor whose move keeps failing would loop for ever under the plain
    // resume rule; the walk ends after one report instead.
    for (;;) {
        ++rows;
        // run returns false when its step threw, so the loop can stop instead of retrying.
        if (!trap.run(204, [&] { fail(); }))
            break;
    }
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(steps(), (std::vector<int>{204}));
}

TEST_F(TrapTest, FailureInCalledProcedureCarriesCallersStep)
{
    auto untrappedHelper = [] { throw RuntimeError(QStringLiteral("Path not found")); };
    // The reported step is the number given to run, wherever inside the step the exception was
    // thrown.
    trap.run(108, [&] { untrappedHelper(); });
    EXPECT_EQ(steps(), (std::vector<int>{108}));
    EXPECT_EQ(failures[0].description, QStringLiteral("Path not found"));
}

} // namespace
} // namespace quarrow
