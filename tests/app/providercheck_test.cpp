/*
 * Feeds DatabaseProviderAvailable probes that either return or throw RuntimeError, and checks what
 * it shows and opens through recording prompts. A probe that returns passes with no prompt. A
 * failure recognised as a missing provider, by its description or by number 3706, asks one
 * question and, on yes, opens two download pages in order. Any other failure returns false with
 * nothing shown.
 */
#include "failure.h"
#include "productconfig.h"
#include "providercheck.h"
#include "recordingprompts.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

// The number defaults to 0, so a probe can be recognised by its description alone.
ProviderProbe failingWith(const char *description, long number = 0)
{
    return [=] { throw RuntimeError(QString::fromLatin1(description), number); };
}

TEST(ProviderCheck, UsableReaderPassesSilently)
{
    test::RecordingPrompts prompts;
    EXPECT_TRUE(DatabaseProviderAvailable(prompts, [] {}));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST(ProviderCheck, MissingProviderAsksAndNoOpensNothing)
{
    test::RecordingPrompts prompts;
    // Queued answers to questions; false stands for No.
    prompts.answers = {false};
    EXPECT_FALSE(DatabaseProviderAvailable(
        prompts, failingWith("PROVIDER CANNOT BE FOUND. It may not be properly installed.")));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, test::RecordingPrompts::Shown::Question);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Quarrow"));
    // The message states number 3706 although the probe threw number 0, and gives the description
    // in sentence case rather than as thrown.
    EXPECT_EQ(prompts.shown[0].text,
              QStringLiteral("Error #3706: Provider cannot be found. It may not be properly "
                             "installed.\r\n\r\nYou are getting this error because:\r\n\r\n1. "
                             "Microsoft Access is not installed on your computer.\r\n\r\n2. A set "
                             "of Microsoft components to transfer data is not installed on your "
                             "computer.\r\n\r\nYou need to download and install Microsoft Access "
                             "Database Engine 2010 or 2016 to solve this problem.\r\n\r\nWould "
                             "you like me to open the Microsoft site now so you can do "
                             "this?\r\n\r\n(If you have any further questions please email a "
                             "screenshot of this error message to ") +
                  product::supportEmail() + QStringLiteral(")"));
    EXPECT_TRUE(prompts.opened.empty());
}

TEST(ProviderCheck, YesOpensBothDownloadPagesInOrder)
{
    test::RecordingPrompts prompts;
    prompts.answers = {true};
    // Yes still returns false: the provider is missing either way.
    EXPECT_FALSE(DatabaseProviderAvailable(prompts, failingWith("Unknown", 3706)));
    ASSERT_EQ(prompts.opened.size(), 2u);
    EXPECT_EQ(prompts.opened[0].path(), QStringLiteral("/en-us/download/details.aspx"));
    EXPECT_EQ(prompts.opened[0].query(), QStringLiteral("id=13255"));
    EXPECT_EQ(prompts.opened[1].query(), QStringLiteral("id=54920"));
}

TEST(ProviderCheck, OtherFailureEndsSilently)
{
    test::RecordingPrompts prompts;
    // Neither the number nor the description is one of the recognised ones, so no question is
    // asked.
    EXPECT_FALSE(DatabaseProviderAvailable(prompts, failingWith("Class not registered", 429)));
    EXPECT_TRUE(prompts.shown.empty());
}

} // namespace
} // namespace quarrow
