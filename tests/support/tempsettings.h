#pragma once

#include "settingsstore.h"

#include <QTemporaryDir>

#include <memory>

namespace quarrow::test {

// A settings store in a temporary folder of its own; the user's settings are
// never touched.
class TempSettings
{
public:
    TempSettings();

    SettingsStore &store() { return *mStore; }
    QString folder() const { return mDir.path(); }
    QString iniFile() const { return mDir.filePath(QStringLiteral("Quarrow.ini")); }

    // Starts over with a store reading the same file, as a restart would.
    SettingsStore &reopen();

private:
    QTemporaryDir mDir;
    std::unique_ptr<SettingsStore> mStore;
};

} // namespace quarrow::test
