/*
 * Ties the start/stop button, progress bar, results model and prompts to a SearchController. A
 * click either stops the running search or checks the input and starts one. The controller's
 * signals then drive the progress display, the matcher, appending hits, error reports and the
 * final reset to idle. Each UI step runs through a Trap with a step number, so a thrown error is
 * reported at that location. The password keeper is shared with the controller, and the user is
 * asked through the prompts.
 */
#include "searchpanel.h"

#include "failure.h"
#include "filelistmodel.h"
#include "paths.h"
#include "prompts.h"
#include "resultsmodel.h"
#include "search/filesearch.h"
#include "search/passwordkeeper.h"
#include "textprogressbar.h"

#include <QPushButton>

#include <cmath>

namespace quarrow {

namespace {

// The button's caption is the only record of whether a run is going: "Stop Searching" means one
// is.
const QString kStart = QStringLiteral("Start Searching");
const QString kStop = QStringLiteral("Stop Searching");

} // namespace

SearchPanel::SearchPanel(Controls controls, QObject *parent)
    : QObject(parent), mControls(std::move(controls)), mPasswords(std::make_shared<PasswordKeeper>())
{
    // The controller passes the file's path and the flag, which go straight to the prompts'
    // password box.
    mController.setPasswords(mPasswords, [this](const QString &path, bool again) {
        return mControls.prompts->password(path, again);
    });
    connect(&mController, &SearchController::fileStarted, this, &SearchPanel::fileStarted);
    // The run id and the count are dropped; only the options reach optionsTaken.
    connect(&mController, &SearchController::optionsTaken, this,
            [this](quint64, int, const SearchOptions &options) { optionsTaken(options); });
    connect(&mController, &SearchController::hitsFound, this,
            [this](quint64, const std::vector<HitRow> &rows) { mControls.results->append(rows); });
    connect(&mController, &SearchController::failed, this,
            [this](quint64, const Failure &failure) { report(failure); });
    connect(&mController, &SearchController::finished, this,
            [this](quint64, bool stopped) { finished(stopped); });
}

void SearchPanel::report(const Failure &failure)
{
    mControls.prompts->reportError(failure, applicationErrorTitle());
}

void SearchPanel::PushButton7_Click()
{
    Trap trap(searchLocation(), [this](const Failure &f) { report(f); });
    if (trap.test(108, [&] { return mControls.button->text() == kStop; })) {
        trap.run(110, [&] { mController.stop(); });
        // Stopping resets the pointer and progress bar at once, through steps 114, 116 and 118.
        showIdle(trap, 114);
        trap.run(120, [&] { mControls.button->setText(kStart); });
        return;
    }
    if (trap.test(122, [&] { return mControls.options.singleTermMissing(); })) {
        trap.run(124, [&] {
            mControls.prompts->message(mControls.applicationTitle(),
                                       QStringLiteral("You forgot to input search text"));
        });
    } else if (trap.test(126, [&] { return mControls.files->rowCount() > 0; })) {
        start(trap);
        // The caption stays "Stop Searching" here; finished puts it back.
        return; // the caption goes back when the run ends
    } else {
        trap.run(454, [&] {
            mControls.prompts->message(mControls.applicationTitle(),
                                       QStringLiteral("No files added."));
        });
    }
    trap.run(456, [&] { mControls.button->setText(kStart); });
}

void SearchPanel::Text1_Enter()
{
    if (mControls.button->text() != kStop)
        PushButton7_Click();
}

void SearchPanel::start(Trap &trap)
{
    trap.run(132, [&] { mControls.button->setText(kStop); });
    trap.run(134, [&] { mControls.setBusy(true); });
    // Cleared before the controller starts, so rows from the previous run never mix with new ones.
    trap.run(136, [&] { mControls.results->clear(); });
    trap.run(138, [&] {
        // The options are read through a callback, at a time the controller chooses; they come
        // back through optionsTaken.
        mController.start(mControls.files->paths(), [this] { return mControls.options.read(); });
    });
}

void SearchPanel::abandon()
{
    mController.abandon();
    // The window closes: the passwords go now, even if a worker still holds
    // the keeper or the process ends without running destructors.
    mPasswords->clear();
}

void SearchPanel::showIdle(Trap &trap, int firstStep)
{
    // Uses three steps, two apart: with 446 they are 446, 448 and 450.
    trap.run(firstStep, [&] { mControls.setBusy(false); });
    trap.run(firstStep + 2, [&] { mControls.progress->setValue(0); });
    trap.run(firstStep + 4, [&] { mControls.progress->setText(QStringLiteral("Progress Bar")); });
}

void SearchPanel::fileStarted(quint64, int index, int, const QString &path)
{
    Trap trap(searchLocation(), [this](const Failure &f) { report(f); });
    trap.run(144, [&] {
        // The share of the list at this moment, the file counted as done.
        const int entries = mControls.files->rowCount();
        // An empty file list throws here, so the trap reports it as step 144 instead of dividing
        // by zero.
        if (entries == 0)
            throw RuntimeError(QStringLiteral("Division by zero"), 11);
        // Uses the list's current row count, not the count argument; file index 2 of 7 gives
        // floor(3 / 7 × 100) = 42.
        mControls.progress->setValue(static_cast<int>(std::floor((index + 1.0) / entries * 100)));
    });
    trap.run(146, [&] {
        mControls.progress->setText(QStringLiteral("Processing: ") + FileNameFromPath(path));
    });
}

void SearchPanel::optionsTaken(const SearchOptions &options)
{
    // One matcher for as long as the terms stay the same.
    if (!mMatcher || mMatcherTerms != options.activeTerms() ||
        mMatcher->caseMode() != options.caseMode() || mMatcher->rules() != options.termRules()) {
        mMatcherTerms = options.activeTerms();
        mMatcher = std::make_shared<const TermMatcher>(mMatcherTerms, options.caseMode(),
                                                       options.termRules());
    }
    // The model gets the matcher on every run, whether or not it was rebuilt.
    mControls.results->setMatcher(mMatcher);
}

void SearchPanel::finished(bool stopped)
{
    Trap trap(searchLocation(), [this](const Failure &f) { report(f); });
    showIdle(trap, 446);
    // A stopped run ends without the "Done." message.
    if (!stopped) {
        trap.run(452, [&] {
            mControls.prompts->message(mControls.applicationTitle(), QStringLiteral("Done."));
        });
    }
    trap.run(456, [&] { mControls.button->setText(kStart); });
}

} // namespace quarrow
