#include "prompts.h"

#include <QApplication>
#include <QMessageBox>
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
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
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
    EXPECT_EQ(box.text, QStringLiteral("a\n\nb"));
}

} // namespace
} // namespace quarrow
