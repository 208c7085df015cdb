/*
 * Keeps the option controls and the settings store in step. The constructor connects each check
 * box, option button and the text field to a handler that writes the control's current value under
 * its name. restore() reads the stored values back into the controls. Because restoring sets the
 * controls from code, the same handlers fire and write each restored value back. Option buttons
 * are saved in pairs, 1 with 2 and 3 with 4, so selecting either button of a pair saves the state
 * of both. Text1_Change and Combo1_GotFocus select option 3 or option 4, which saves that pair in
 * turn.
 */
#include "optionsettings.h"

#include "failure.h"
#include "settingsstore.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace quarrow {

OptionSettings::OptionSettings(Controls controls, SettingsStore *settings, QObject *parent)
    : QObject(parent), mControls(controls), mSettings(settings)
{
    for (int n = 1; n <= 5; ++n) {
        // n is captured by value, so each box reports its own number from 1 to 5. Check_Click uses
        // that number both as the index into checks and in the setting name.
        connect(mControls.checks[n - 1], &QCheckBox::stateChanged, this,
                [this, n] { Check_Click(n); });
    }
    // An option button's click fires when it becomes selected, by the user or
    // by the program.
    auto onSelect = [this](QRadioButton *o, void (OptionSettings::*handler)()) {
        connect(o, &QRadioButton::toggled, this, [this, handler](bool on) {
            // Only the button that becomes selected saves. The one losing its selection emits
            // toggled(false) and is ignored, because the pair's save already records both buttons.
            if (on)
                (this->*handler)();
        });
    };
    onSelect(mControls.option1, &OptionSettings::Option1_Click);
    onSelect(mControls.option2, &OptionSettings::Option2_Click);
    onSelect(mControls.option3, &OptionSettings::Option3_Click);
    onSelect(mControls.option4, &OptionSettings::Option4_Click);
    connect(mControls.text1, &QLineEdit::textChanged, this, &OptionSettings::Text1_Change);
}

void OptionSettings::restore(Trap &trap)
{
    struct OptionStep
    {
        int step;
        const char *name;
        QRadioButton *button;
        bool fallback;
    };
    // Each option has its start-up step and the default used when nothing is stored. Option2 and
    // Option3 default to selected, Option1 and Option4 to not selected.
    const OptionStep options[] = {{170, "Option1", mControls.option1, false},
                                  {172, "Option2", mControls.option2, true},
                                  {174, "Option3", mControls.option3, true},
                                  {176, "Option4", mControls.option4, false}};
    for (const OptionStep &o : options) {
        trap.run(o.step, [&] {
            const QString name = QString::fromLatin1(o.name);
            const bool value = textToBoolean(mSettings->GetSetting(name, o.fallback ? 1 : 0));
            if (value) {
                // Selecting a button fires its toggled handler, which saves the pair this button
                // belongs to.
                o.button->setChecked(true);
            } else if (o.button->isChecked()) {
                // Clearing a selected button of an exclusive pair leaves neither selected.
                o.button->setAutoExclusive(false);
                // Unchecking emits toggled(false), which the constructor's handler ignores, so a
                // cleared value is not written back here.
                o.button->setChecked(false);
                o.button->setAutoExclusive(true);
            }
        });
    }
    const char *fallbacks[] = {"0", "0", "0", "1", "0"};
    for (int n = 1; n <= 5; ++n) {
        // The check box steps follow the option steps: Check1 is step 178 and Check5 is step 186.
        trap.run(176 + 2 * n, [&] {
            const QString name = QStringLiteral("Check") + QString::number(n);
            const short value =
                textToInteger(mSettings->GetSetting(name, QString::fromLatin1(fallbacks[n - 1])));
            // Only 0 (unchecked), 1 (checked) and 2 (greyed) are accepted. Any other value throws
            // before the box is touched.
            if (value < 0 || value > 2)
                throw RuntimeError(QStringLiteral("Invalid property value"), 380);
            QCheckBox *box = mControls.checks[n - 1];
            // Tristate is turned on only for the greyed value. A stored 2 therefore shows as
            // partially checked, and a later click returns the box to two states.
            box->setTristate(value == 2);
            // A change of state emits stateChanged, so Check_Click writes the value again.
            box->setCheckState(value == 0   ? Qt::Unchecked
                               : value == 1 ? Qt::Checked
                                            : Qt::PartiallyChecked);
        });
    }
}

void OptionSettings::Check_Click(int number)
{
    QCheckBox *box = mControls.checks[number - 1];
    // A greyed box that the user clicks becomes an ordinary two-state box.
    if (box->isTristate() && box->checkState() != Qt::PartiallyChecked)
        box->setTristate(false);
    // The value is written in the same 0, 1, 2 coding that restore() accepts.
    const int value = box->checkState() == Qt::Checked            ? 1
                      : box->checkState() == Qt::PartiallyChecked ? 2
                                                                  : 0;
    mSettings->SaveSetting(QStringLiteral("Check") + QString::number(number),
                           QString::number(value));
}

void OptionSettings::saveOptionPair(const QString &first, QRadioButton *a, const QString &second,
                                    QRadioButton *b)
{
    // Both buttons of the pair are saved, so the one that was just deselected is recorded as false
    // too.
    mSettings->SaveSetting(first, booleanToText(a->isChecked()));
    mSettings->SaveSetting(second, booleanToText(b->isChecked()));
}

void OptionSettings::Option1_Click()
{
    saveOptionPair(QStringLiteral("Option1"), mControls.option1, QStringLiteral("Option2"),
                   mControls.option2);
}

void OptionSettings::Option2_Click()
{
    // Either button of the first pair saves the same two settings.
    Option1_Click();
}

void OptionSettings::Option3_Click()
{
    saveOptionPair(QStringLiteral("Option3"), mControls.option3, QStringLiteral("Option4"),
                   mControls.option4);
}

void OptionSettings::Option4_Click()
{
    // Either button of the second pair saves the same two settings.
    Option3_Click();
}

void OptionSettings::Text1_Change()
{
    mSettings->SaveSetting(QStringLiteral("Text1"), mControls.text1->text());
    // Typing selects option 3. If option 3 was not already selected, its handler then saves the
    // Option3/Option4 pair.
    mControls.option3->setChecked(true);
}

void OptionSettings::Combo1_GotFocus()
{
    // Selecting option 4 saves the Option3/Option4 pair through its toggled handler, unless option
    // 4 is already selected.
    mControls.option4->setChecked(true);
}

} // namespace quarrow
