/*
 * Keeps the multiple-term drop-down and the "FindSets" setting in step: the buttons add, remove,
 * clear or load entries, and after a change the whole list is joined and stored again. Each
 * handler builds a Trap named after it under "Form1", so a thrown error is reported with its step
 * number. append restores the selection after each addition.
 */
#include "termsets.h"

#include "failure.h"
#include "terms/findsets.h"
#include "paths.h"
#include "prompts.h"
#include "settingsstore.h"
#include "terms/termlistfile.h"

#include <QComboBox>
#include <QFileInfo>

namespace quarrow {

namespace {

const QString kFindSets = QStringLiteral("FindSets");

// The trap reports a failure through the prompts with the standard application error title.
Trap makeTrap(UserPrompts *prompts, const char *procedure)
{
    return Trap(locationText(QStringLiteral("Form1"), QString::fromLatin1(procedure)),
                [prompts](const Failure &f) { prompts->reportError(f, applicationErrorTitle()); });
}

} // namespace

TermSets::TermSets(Environment environment, QObject *parent)
    : QObject(parent), mEnv(std::move(environment))
{
}

QStringList TermSets::terms() const
{
    QStringList out;
    out.reserve(mEnv.combo->count());
    for (int i = 0; i < mEnv.combo->count(); ++i)
        out.append(mEnv.combo->itemText(i));
    return out;
}

void TermSets::append(const QString &term)
{
    // A drop-down list selects its first entry by itself; adding keeps the
    // selection as it was.
    const int selected = mEnv.combo->currentIndex();
    mEnv.combo->addItem(term);
    // Restores the previous index, including -1 when nothing was selected.
    mEnv.combo->setCurrentIndex(selected);
}

void TermSets::LoadTermList(Trap &trap)
{
    QString stored;
    trap.run(154, [&] { stored = mEnv.settings->GetSetting(kFindSets, QString()); });
    // An empty stored value loads nothing.
    if (!trap.test(156, [&] { return !stored.isEmpty(); }))
        return;
    QStringList pieces;
    trap.run(158, [&] { pieces = splitFindSets(stored); });
    if (!trap.test(160, [&] { return !pieces.isEmpty(); }))
        return;
    for (const QString &piece : std::as_const(pieces)) {
        // Empty pieces are skipped, so they never become entries.
        if (trap.test(164, [&] { return !piece.isEmpty(); }))
            trap.run(166, [&] { append(piece); });
    }
}

void TermSets::SaveTermList()
{
    mEnv.settings->SaveSetting(kFindSets, joinFindSets(terms()));
}

void TermSets::PushButton12_Click()
{
    Trap trap = makeTrap(mEnv.prompts, "PushButton12_Click");
    QString answer;
    trap.run(100, [&] {
        answer = mEnv.prompts->inputText(mEnv.title(), QStringLiteral("Enter set:"),
                                         QStringLiteral("search for this"));
    });
    // An empty answer, from Cancel or a cleared box, adds nothing.
    if (trap.test(102, [&] { return !answer.isEmpty(); }))
        trap.run(104, [&] { append(answer); });
    // With an empty list nothing is stored, so the previous "FindSets" value stays as it was.
    if (trap.test(108, [&] { return mEnv.combo->count() > 0; }))
        trap.run(110, [&] { SaveTermList(); });
}

void TermSets::PushButton14_Click()
{
    Trap trap = makeTrap(mEnv.prompts, "PushButton14_Click");
    // Read before any step; it is -1 when nothing is selected.
    const int selected = mEnv.combo->currentIndex();
    if (trap.test(100, [&] { return selected >= 0; }))
        trap.run(102, [&] { mEnv.combo->removeItem(selected); });
    trap.run(104, [&] { mEnv.combo->setCurrentIndex(-1); });
    // Stored even when nothing was removed.
    trap.run(106, [&] { SaveTermList(); });
}

void TermSets::PushButton15_Click()
{
    Trap trap = makeTrap(mEnv.prompts, "PushButton15_Click");
    trap.run(100, [&] { mEnv.combo->clear(); });
    trap.run(102, [&] { mEnv.settings->SaveSetting(kFindSets, QString()); });
}

void TermSets::PushButton17_Click()
{
    Trap trap = makeTrap(mEnv.prompts, "PushButton17_Click");
    QStringList chosen;
    trap.run(108, [&] {
        chosen = mEnv.prompts->openFileNames(
            QStringLiteral("Load List(s) - Hold Ctrl to select multiple list files"),
            QStringLiteral("Text Files (*.txt);;All Files (*)"));
    });
    // Cancel returns before the wait pointer is shown.
    if (chosen.isEmpty())
        return;
    trap.run(114, [&] { mEnv.setBusy(true); });
    if (chosen.size() == 1) {
        trap.run(118, [&] { LoadTermListFile(chosen.front()); });
    } else {
        for (const QString &path : std::as_const(chosen)) {
            const QFileInfo info(path);
            // Each file is its own step 124, so an error from one is reported and the loop goes on
            // to the next; the path is rebuilt from its folder and name and then normalized.
            trap.run(124, [&] {
                LoadTermListFile(
                    NormalizeBackslashes(info.path() + QLatin1Char('/') + info.fileName()));
            });
        }
    }
    if (trap.test(130, [&] { return mEnv.combo->count() > 0; }))
        trap.run(132, [&] { SaveTermList(); });
    // The pointer is taken back only after every file and the save have run.
    trap.run(134, [&] { mEnv.setBusy(false); });
}

void TermSets::LoadTermListFile(const QString &path)
{
    // A missing file gets a message instead of an exception, so a loop over several files goes on.
    if (!PathExists(path)) {
        mEnv.prompts->message(mEnv.title(), QStringLiteral("File not found"));
        return;
    }
    for (const QString &term : readTermListFile(path))
        append(term);
}

} // namespace quarrow
