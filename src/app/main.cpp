#include "form1.h"
#include "paths.h"
#include "prompts.h"
#include "search/searchcontroller.h"
#include "settingsstore.h"

#include <QApplication>

#include <cstdlib>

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
    const int status = app.exec();
    // Closed during a search: the program ends at once. A worker still in its
    // file is neither waited for nor left to meet the destructors of the
    // program's statics; every setting was written when it changed.
    if (quarrow::SearchController::workersRunning() > 0)
        std::quick_exit(status);
    return status;
}
