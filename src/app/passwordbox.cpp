/*
 * Builds and runs the modal password dialog: a plain-text label naming the file, a masked line
 * edit, and OK and Skip buttons with OK as the default. ask() runs the dialog, takes out what was
 * typed once and clears the field. The destructor clears the field again.
 */
#include "passwordbox.h"

#include "output/hitformat.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarrow {

PasswordBox::PasswordBox(const QString &path, bool again, QWidget *parent)
    : QDialog(parent), mField(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Password Required"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    const QString file = visibleText(path);
    auto *label = new QLabel(
        again ? QStringLiteral("The password was not accepted by the database\n%1\n\n"
                               "Type it again, or skip the file.")
                    .arg(file)
              : QStringLiteral("The database\n%1\nis protected by a password.\n\n"
                               "Type the password to search it, or skip the file.")
                    .arg(file),
        this);
    // Plain text keeps a file name that contains markup characters from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);

    mField->setEchoMode(QLineEdit::Password);
    mField->setObjectName(QStringLiteral("password"));
    mField->setAccessibleName(QStringLiteral("Password"));
    // No completion, no undo history: nothing keeps what was typed.
    mField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    layout->addWidget(mField);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QDialogButtonBox::Ok);
    // Skip has the reject role, so it ends exec() as Rejected, just as closing the box does.
    QPushButton *skip = buttons->addButton(QStringLiteral("Skip"), QDialogButtonBox::RejectRole);
    skip->setObjectName(QStringLiteral("skip"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    mField->setFocus();
}

PasswordBox::~PasswordBox()
{
    // A box destroyed without ask() having run still leaves nothing in the field.
    mField->clear();
}

std::optional<SecretText> PasswordBox::ask()
{
    const bool accepted = exec() == QDialog::Accepted;
    std::optional<SecretText> password;
    {
        QString typed = mField->text();
        mField->clear();
        // An empty entry counts as Skip even after OK, so the caller never receives an empty
        // password.
        if (accepted && !typed.isEmpty())
            password.emplace(typed);
        // The typed buffer is handed to wipeBytes only when it is not shared with another string.
        if (typed.isDetached())
            wipeBytes(typed.data(), size_t(typed.size()) * sizeof(QChar));
    }
    return password;
}

} // namespace quarrow
