/*
 * Carries out UserPrompts with Qt's standard dialogs, each one modal over mParent. Also defines
 * displayText, which every message box text passes through.
 */
#include "prompts.h"

#include "passwordbox.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace quarrow {

QString displayText(const QString &text)
{
    QString out = text;
    // CR LF is replaced before lone CR, so each pair becomes one line break rather than two. For
    // example, "a CR LF b CR c" becomes "a LF b LF c".
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

void MessageBoxPrompts::message(const QString &title, const QString &text)
{
    // The box lives on the stack, and exec() blocks until OK is pressed.
    QMessageBox box(QMessageBox::NoIcon, title, displayText(text), QMessageBox::Ok, mParent);
    box.exec();
}

void MessageBoxPrompts::reportError(const Failure &failure, const QString &title)
{
    QMessageBox box(QMessageBox::Warning, title, displayText(errorReportText(failure)),
                    QMessageBox::Ok, mParent);
    box.exec();
}

bool MessageBoxPrompts::question(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, displayText(text),
                    QMessageBox::Yes | QMessageBox::No, mParent);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxPrompts::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

QString MessageBoxPrompts::inputText(const QString &title, const QString &prompt,
                                     const QString &preset)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(mParent, title, prompt, QLineEdit::Normal, preset, &ok);
    // getText reports Cancel only through ok, so the answer is dropped unless ok is true.
    return ok ? answer : QString();
}

QString MessageBoxPrompts::saveFileName(const QString &title, const QString &filter)
{
    // Passing an empty QString as the folder leaves the choice of starting folder to the dialog.
    return QFileDialog::getSaveFileName(mParent, title, QString(), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QStringList MessageBoxPrompts::openFileNames(const QString &title, const QString &filter)
{
    return QFileDialog::getOpenFileNames(mParent, title, QString(), filter);
}

QString MessageBoxPrompts::existingFolder(const QString &title, const QString &start)
{
    return QFileDialog::getExistingDirectory(mParent, title, start);
}

std::optional<SecretText> MessageBoxPrompts::password(const QString &path, bool again)
{
    // The box is destroyed on return, so its destructor clears the field after ask() has taken the
    // password.
    PasswordBox box(path, again, mParent);
    return box.ask();
}

} // namespace quarrow
