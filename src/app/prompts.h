#pragma once

#include "access/secrettext.h"
#include "failure.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QWidget;

namespace quarrow {

// Everything the window says to the user or asks of the desktop, behind one
// seam so that tests can answer instead of a person.
class UserPrompts
{
public:
    virtual ~UserPrompts() = default;

    // A message box with an OK button and no icon.
    virtual void message(const QString &title, const QString &text) = 0;
    // The standard error report: warning icon, OK, modal.
    virtual void reportError(const Failure &failure, const QString &title) = 0;
    // A Yes/No question with the question icon; true for Yes.
    virtual bool question(const QString &title, const QString &text) = 0;
    // Hands an address to the desktop's default program; the result is not examined.
    virtual void openUrl(const QUrl &url) = 0;
    // A text-input box with a prompt and a preset answer, OK and Cancel. The
    // answer, or the empty text when the user cancels.
    virtual QString inputText(const QString &title, const QString &prompt,
                              const QString &preset) = 0;
    // A save dialog that does not ask before replacing a file. `filter` is in
    // Qt's form ("Text Files (*.txt);;All Files (*)"); the first filter is
    // shown. The chosen path as chosen (no extension added), or the empty
    // text when the user cancels.
    virtual QString saveFileName(const QString &title, const QString &filter) = 0;
    // An open dialog that lets the user pick several files. Their full paths
    // in the dialog's order, or none when the user cancels.
    virtual QStringList openFileNames(const QString &title, const QString &filter) = 0;
    // The folder browser, opening at `start` (empty: the dialog's own
    // choice): the chosen folder, or the empty text when the user cancelled.
    virtual QString existingFolder(const QString &title, const QString &start) = 0;
    // The password box for a protected database (masked, naming the file;
    // OK and Skip; `again` when the last password given was not accepted):
    // the password typed, or none for Skip.
    virtual std::optional<SecretText> password(const QString &path, bool again) = 0;
};

// The real thing: Qt message boxes owned by a parent window.
class MessageBoxPrompts : public UserPrompts
{
public:
    explicit MessageBoxPrompts(QWidget *parent = nullptr) : mParent(parent) {}
    void setParent(QWidget *parent) { mParent = parent; }

    void message(const QString &title, const QString &text) override;
    void reportError(const Failure &failure, const QString &title) override;
    bool question(const QString &title, const QString &text) override;
    void openUrl(const QUrl &url) override;
    QString inputText(const QString &title, const QString &prompt,
                      const QString &preset) override;
    QString saveFileName(const QString &title, const QString &filter) override;
    QStringList openFileNames(const QString &title, const QString &filter) override;
    QString existingFolder(const QString &title, const QString &start) override;
    std::optional<SecretText> password(const QString &path, bool again) override;

private:
    QWidget *mParent;
};

// Message texts keep the CR and CR LF of their definitions; a message box
// shows each CR LF, CR or LF as one line break.
QString displayText(const QString &text);

// The title of the standard error report.
inline QString applicationErrorTitle()
{
    return QStringLiteral("Application Error");
}

} // namespace quarrow
