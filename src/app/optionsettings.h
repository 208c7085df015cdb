#pragma once

#include <QObject>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace quarrow {

class SettingsStore;
class Trap;

// The option controls' own handlers: every change of a check box, an option
// button or the single term is written to the settings at once under the
// control's name, and the values are restored at start-up. UI thread only.
class OptionSettings : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        QCheckBox *checks[5] = {}; // Check1 to Check5
        QRadioButton *option1 = nullptr;
        QRadioButton *option2 = nullptr;
        QRadioButton *option3 = nullptr;
        QRadioButton *option4 = nullptr;
        QLineEdit *text1 = nullptr;
    };

    // Connects the controls' change signals to the handlers below.
    OptionSettings(Controls controls, SettingsStore *settings, QObject *parent = nullptr);

    // Start-up steps 170 to 186: option buttons, then check boxes. Setting a
    // control runs its handler as a user's change would, so each restored
    // value is written back.
    void restore(Trap &trap);

    void Check_Click(int number);
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void Text1_Change();
    // The term list got the focus: multiple-term mode.
    void Combo1_GotFocus();

private:
    void saveOptionPair(const QString &first, QRadioButton *a, const QString &second,
                        QRadioButton *b);

    Controls mControls;
    SettingsStore *mSettings;
};

} // namespace quarrow
