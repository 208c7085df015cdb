// windowshot OUT.png TERM FILE...: opens the window with an empty settings
// file, puts the files into its file list (the way a user would add them),
// types TERM and clicks "Start Searching". Error reports are real message
// boxes, left for the caller to close (they close themselves after 20 s);
// "Done." closes itself. Then the screen area of the window is saved to
// OUT.png as the display shows it, and the program ends.

#include "filelistmodel.h"
#include "form1.h"
#include "prompts.h"
#include "search/searchcontroller.h"
#include "searchpanel.h"
#include "settingsstore.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace quarrow;

namespace {

class SelfClosingPrompts : public MessageBoxPrompts
{
public:
    using MessageBoxPrompts::MessageBoxPrompts;

    void message(const QString &title, const QString &text) override
    {
        QTimer::singleShot(800, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        MessageBoxPrompts::message(title, text);
    }
    void reportError(const Failure &failure, const QString &title) override
    {
        std::printf("report open: %s\n", qPrintable(title));
        std::fflush(stdout);
        QTimer::singleShot(20000, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        MessageBoxPrompts::reportError(failure, title);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: windowshot OUT.png TERM FILE...\n");
        return 2;
    }
    QTemporaryDir folder;
    SettingsStore settings(folder.filePath(QStringLiteral("Quarrow.ini")));
    SelfClosingPrompts prompts;
    Form1 window({&settings, &prompts, QCoreApplication::applicationDirPath(), {}});
    prompts.setParent(&window);
    if (!window.Form_Load())
        return 1;
    window.show();
    window.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(args[1]);
    window.fileList()->append(args.mid(2));

    QObject::connect(&window.search()->controller(), &SearchController::finished, &window, [&] {
        QTimer::singleShot(1000, &window, [&] {
            const QRect area = window.frameGeometry();
            const QPixmap shot =
                window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            const bool saved = shot.save(args[0]);
            std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(args[0]));
            app.exit(saved ? 0 : 1);
        });
    });
    QTimer::singleShot(500, &window, [&] {
        window.findChild<QPushButton *>(QStringLiteral("PushButton7"))->click();
    });
    return app.exec();
}
