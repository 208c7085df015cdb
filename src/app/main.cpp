#include "form1.h"
#include "paths.h"
#include "prompts.h"
#include "settingsstore.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    quarrow::SettingsStore settings;
    quarrow::MessageBoxPrompts prompts;
    quarrow::Form1 window({&settings, &prompts, quarrow::programFolder(), {}});
    prompts.setParent(&window);
    if (!window.Form_Load())
        return 0;
    window.show();
    return app.exec();
}
