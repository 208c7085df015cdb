#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;

namespace quarrow {

class SettingsStore;
class Trap;
class UserPrompts;

// The term list of the multiple-term mode: the entries of the drop-down
// Combo1, kept in the settings value "FindSets" so that they survive a
// restart, and the buttons beside it ("+", "-", "Clr", "Load"). Every change
// rewrites "FindSets" in full at once. The drop-down, store and prompts are
// the window's and outlive this object. UI thread only.
class TermSets : public QObject
{
    Q_OBJECT

public:
    struct Environment
    {
        QComboBox *combo = nullptr;
        SettingsStore *settings = nullptr;
        UserPrompts *prompts = nullptr;
        // The caption of plain message boxes and the input box.
        std::function<QString()> title;
        // Shows (true) or takes back (false) the window's wait pointer.
        std::function<void(bool)> setBusy;
    };

    explicit TermSets(Environment environment, QObject *parent = nullptr);

    // The entries in list order.
    QStringList terms() const;

    // Start-up steps 154 to 166 of the window's load, run through its trap:
    // read "FindSets" and append every non-empty piece. Nothing is selected.
    void LoadTermList(Trap &trap);
    // Stores the whole list in "FindSets", replacing the previous value.
    void SaveTermList();

    // "+": asks for a term ("Enter set:", preset "search for this") and
    // appends a non-empty answer unchanged; stores the list unless it is empty.
    void PushButton12_Click();
    // "-": removes the selected entry, if any; stores the list; nothing is
    // selected afterwards.
    void PushButton14_Click();
    // "Clr": empties the list and stores the empty text, without asking.
    void PushButton15_Click();
    // "Load": appends the non-blank lines of the text files the user picks, in
    // the dialog's order, then stores the list unless it is empty. A missing
    // file says "File not found"; an unreadable one is reported and adds
    // nothing; either way the next file is loaded.
    void PushButton17_Click();

    // Appends the non-blank lines of one term-list file. A missing file shows
    // "File not found" and adds nothing; an unreadable one throws
    // RuntimeError naming the file (nothing added).
    void LoadTermListFile(const QString &path);

private:
    void append(const QString &term);

    Environment mEnv;
};

} // namespace quarrow
