/*
 * Shows a fixed help message for each help button. The constructor looks up each button by object
 * name among the form's descendants and connects its click to a handler, and every handler passes
 * its own procedure name and text to showHelp. showHelp shows the message inside a Trap labelled
 * with the form and that procedure, so a failure while showing it is reported with the application
 * error title instead of escaping the click handler. The caption comes from the title callback at
 * each click, so it follows whatever the title is at that moment.
 */
#include "helpbuttons.h"

#include "failure.h"
#include "productconfig.h"
#include "prompts.h"

#include <QPushButton>
#include <QWidget>

namespace quarrow {

HelpButtons::HelpButtons(QWidget *form, UserPrompts *prompts, std::function<QString()> title,
                         QObject *parent)
    : QObject(parent), mPrompts(prompts), mTitle(std::move(title))
{
    // Object name and member handler pairs. A new help button needs a row here whose name matches
    // the object name the form gives the control.
    const std::pair<const char *, void (HelpButtons::*)()> buttons[] = {
        {"PushButton5", &HelpButtons::PushButton5_Click},
        {"PushButton16", &HelpButtons::PushButton16_Click},
        {"PushButton18", &HelpButtons::PushButton18_Click},
        {"PushButton19", &HelpButtons::PushButton19_Click},
        {"PushButton20", &HelpButtons::PushButton20_Click},
        {"PushButton21", &HelpButtons::PushButton21_Click},
        {"PushButton22", &HelpButtons::PushButton22_Click},
    };
    for (const auto &[name, handler] : buttons) {
        // findChild searches all descendants by default, not only the direct children of the form.
        auto *b = form->findChild<QPushButton *>(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, handler);
    }
}

void HelpButtons::showHelp(const QString &procedure, const QString &text)
{
    // The location names the procedure, so an error report says which help button's message
    // failed.
    Trap trap(locationText(QStringLiteral("Form1"), procedure),
              [this](const Failure &f) { mPrompts->reportError(f, applicationErrorTitle()); });
    // mTitle is called here, at the click, rather than once in the constructor.
    trap.run(100, [&] { mPrompts->message(mTitle(), text); });
}

void HelpButtons::PushButton16_Click()
{
    showHelp(QStringLiteral("PushButton16_Click"),
             QStringLiteral("Check this to search the tables in your Access file.\r\n\r\n"
                            "This is the most common use for this software."));
}

void HelpButtons::PushButton18_Click()
{
    showHelp(QStringLiteral("PushButton18_Click"),
             QStringLiteral("A table is real data, a query is a filtered view of this real data."));
}

void HelpButtons::PushButton19_Click()
{
    showHelp(QStringLiteral("PushButton19_Click"),
             QStringLiteral("All queries have underlying SQL commands/code that make the query "
                            "possible.\r\n\r\nUse this feature to search this SQL code.\r\n\r\n"
                            "For example, you can use the search word \"select\"."));
}

void HelpButtons::PushButton20_Click()
{
    showHelp(QStringLiteral("PushButton20_Click"),
             QStringLiteral("This will search the data in the hidden tables that you don't "
                            "normally see."));
}

void HelpButtons::PushButton21_Click()
{
    showHelp(QStringLiteral("PushButton21_Click"),
             QStringLiteral("Advanced users can write VBA code to do such things are batch "
                            "manipulations to their database.\r\rTo open this code window, press "
                            "Alt+F11 inside your Access database."));
}

// The text ends with the support address from the product configuration, read at each click.
void HelpButtons::PushButton22_Click()
{
    showHelp(QStringLiteral("PushButton22_Click"),
             QStringLiteral("If you need additional searches added to this software please "
                            "email ") +
                 product::supportEmail() + QLatin1Char('.'));
}

// The text ends with the contact page from the product configuration.
void HelpButtons::PushButton5_Click()
{
    showHelp(QStringLiteral("PushButton5_Click"),
             QStringLiteral("Make sure the MS Access file is not password protected before "
                            "using.\r\rQuestions? Please contact Team Verrand at ") +
                 product::contactPage());
}

} // namespace quarrow
