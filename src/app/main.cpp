#include "form1.h"
#include "nativepath.h"
#include "paths.h"
#include "programinfo.h"
#include "prompts.h"
#include "settingsstore.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char *argv[])
{
    if (quarrow::printProgramInfo(argc, argv, stdout))
        return 0;
    QApplication app(argc, argv);
    quarrow::SettingsStore settings;
    quarrow::MessageBoxPrompts prompts;
    quarrow::Form1 window({&settings, &prompts, quarrow::programFolder(), {}});
    prompts.setParent(&window);
    if (!window.Form_Load())
        return 0;
    window.show();
    // What Qt left of the command line: files and folders for the file list.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given.append(quarrow::fromNativePath(argv[i], qstrlen(argv[i])));
    window.addGivenPaths(given);
    const int status = app.exec();
    // Closed during a search, a folder scan or an output: the program ends at
    // once. A worker still busy is neither waited for nor left to meet the
    // destructors of the program's statics; every setting was written when it
    // changed. Otherwise the ordinary exit lets Qt hand the clipboard over.
    if (window.backgroundWorkRunning())
        std::quick_exit(status);
    return status;
}
