#pragma once

#include "access/secrettext.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace quarrow {

// The box that asks for the password of a protected database: it names the
// file, masks what is typed, and has OK and Skip. Modal. What was typed is
// taken out once, as a SecretText, and the field is cleared.
class PasswordBox : public QDialog
{
    Q_OBJECT

public:
    // `again`: the password given last for this file was not accepted.
    PasswordBox(const QString &path, bool again, QWidget *parent = nullptr);
    ~PasswordBox() override;

    // Shows the box and waits: the password typed, or none for Skip (or a
    // closed box, or OK with nothing typed).
    std::optional<SecretText> ask();

    QLineEdit *field() const { return mField; }

private:
    QLineEdit *mField;
};

} // namespace quarrow
