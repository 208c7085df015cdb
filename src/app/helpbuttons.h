#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace quarrow {

class UserPrompts;

// The help buttons ("Help", the "?" beside each search option, "More..."):
// each shows its fixed message in a plain box with the application title.
// UI thread only.
class HelpButtons : public QObject
{
    Q_OBJECT

public:
    // Connects the buttons found among `form`'s children by their names.
    HelpButtons(QWidget *form, UserPrompts *prompts, std::function<QString()> title,
                QObject *parent = nullptr);

    void PushButton5_Click();
    void PushButton16_Click();
    void PushButton18_Click();
    void PushButton19_Click();
    void PushButton20_Click();
    void PushButton21_Click();
    void PushButton22_Click();

private:
    void showHelp(const QString &procedure, const QString &text);

    UserPrompts *mPrompts;
    std::function<QString()> mTitle;
};

} // namespace quarrow
