/*
 * Drives the real message-box prompts with a zero-delay timer. Each test queues a callback, then
 * calls the prompt; the timer can only fire while the prompt runs its event loop, so the callback
 * finds the active modal dialog, records what it shows and answers it. The error report must be a
 * modal warning with one OK button and four lines of text. A plain message must have no icon and
 * turn carriage returns into newlines. The password box must be masked, name the file, mention a
 * rejected password on a retry, and return what was typed only on OK.
 */
#include "passwordbox.h"
#include "prompts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

// Shows the report and, once it is up, reads and dismisses it.
struct ShownBox
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton *> buttons;
    QMessageBox::StandardButtons standard;
    bool modal = false;
};

template <typename Show>
ShownBox capture(Show show)
{
    ShownBox seen;
    // The lambda captures seen by reference; this is sound because show() returns only after the
    // callback has closed the box.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Everything is read before accept() so the values reflect the box as it was shown.
        seen = {box->windowTitle(), box->text(),      box->icon(),
                box->buttons(),     box->standardButtons(), box->isModal()};
        box->accept();
    });
    show();
    return seen;
}

TEST(MessageBoxPrompts, ErrorReportIsAModalWarningWithOk)
{
    MessageBoxPrompts prompts;
    const Failure f{QStringLiteral("in Tessaly2021/08/31.Form1.PushButton10_Click "), 110,
                    QStringLiteral("File not found")};
    const ShownBox box = capture([&] { prompts.reportError(f, applicationErrorTitle()); });
    EXPECT_EQ(box.title, QStringLiteral("Application Error"));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.standard, QMessageBox::Ok);
    EXPECT_EQ(box.buttons.size(), 1);
    EXPECT_TRUE(box.modal);
    EXPECT_EQ(box.text, displayText(errorReportText(f)));
    EXPECT_EQ(box.text.split(QLatin1Char('\n')).size(), 4) << "four lines, the third empty";
}

TEST(MessageBoxPrompts, PlainMessageHasNoIcon)
{
    MessageBoxPrompts prompts;
    const ShownBox box =
        capture([&] { prompts.message(QStringLiteral("Quarrow"), QStringLiteral("a\r\rb")); });
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.standard, QMessageBox::Ok);
    // Each lone carriage return becomes a newline: "a\r\rb" gives two line breaks.
    EXPECT_EQ(box.text, QStringLiteral("a\n\nb"));
}

// The password box as a person meets it: typed keys in the masked field,
// then OK or Skip.
TEST(MessageBoxPrompts, PasswordBoxIsMaskedNamesTheFileAndGivesWhatWasTypedOnOk)
{
    struct Case
    {
        bool again;
        const char *typed;
        const char *button; // object name; "" for OK
        std::optional<QString> expected;
    };
    // The second case is a retry, so the label must say the password was not accepted; the last
    // shows that OK on an empty field gives no password, the same as Skip.
    const Case cases[] = {
        {false, "Se cret", "", QStringLiteral("Se cret")},
        {true, "x", "", QStringLiteral("x")},
        {false, "typed", "skip", std::nullopt},
        {false, "", "", std::nullopt},
    };
    const QString path = QStringLiteral("/data/archive/2019 \u00e9t\u00e9.accdb");
    for (const Case &c : cases) {
        MessageBoxPrompts prompts;
        QString label;
        bool masked = false, modal = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<PasswordBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            modal = box->isModal();
            masked = box->field()->echoMode() == QLineEdit::Password;
            label = box->findChild<QLabel *>()->text();
            // keyClicks types one key at a time into the masked field, as a person would.
            QTest::keyClicks(box->field(), QString::fromUtf8(c.typed));
            // An empty object name means Return is pressed in the field, which must act as OK.
            if (*c.button)
                box->findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
            else
                QTest::keyClick(box->field(), Qt::Key_Return);
        });
        // Blocks until the timer callback has answered the box, so masked, modal and label are set
        // by the time they are checked.
        const std::optional<SecretText> given = prompts.password(path, c.again);
        EXPECT_TRUE(masked);
        EXPECT_TRUE(modal);
        EXPECT_TRUE(label.contains(path)) << label.toStdString();
        EXPECT_EQ(label.contains(QStringLiteral("not accepted")), c.again) << label.toStdString();
        ASSERT_EQ(given.has_value(), c.expected.has_value()) << c.typed;
        if (given) {
            EXPECT_EQ(given->view(), *c.expected);
        }
    }
}

} // namespace
} // namespace quarrow
