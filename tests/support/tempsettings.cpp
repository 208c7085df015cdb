/*
 * Creates the store on the ini file in the temporary folder, and recreates it there on reopen.
 */
#include "tempsettings.h"

namespace quarrow::test {

TempSettings::TempSettings() : mStore(std::make_unique<SettingsStore>(iniFile())) {}

SettingsStore &TempSettings::reopen()
{
    // The old store is destroyed before the new one opens, so the two never exist at once.
    mStore.reset();
    mStore = std::make_unique<SettingsStore>(iniFile());
    return *mStore;
}

} // namespace quarrow::test
