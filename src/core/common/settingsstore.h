#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace quarrow {

// The per-user store of named text values, all filed under the organization
// "Verrand" and the section "Quarrow". Values are INI entries in the user's
// config folder ($XDG_CONFIG_HOME/Verrand/Quarrow.ini); tests pass a file of
// their own. Reads and writes happen on the UI thread only.
class SettingsStore
{
public:
    // The user's own store.
    SettingsStore();
    // A store kept in the given INI file (tests, portable set-ups).
    explicit SettingsStore(const QString &iniFile);
    ~SettingsStore();

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // The stored text, or the default when the value has never been written.
    // An empty stored text is a value, not a missing one.
    QString GetSetting(const QString &name, const QString &defaultValue) const;
    QString GetSetting(const QString &name, int defaultValue) const;
    QString GetSetting(const QString &name, bool defaultValue) const;

    // Stores the text whole, replacing any earlier value; written through at once.
    void SaveSetting(const QString &name, const QString &text);

    QString fileName() const;

private:
    std::unique_ptr<QSettings> mSettings;
};

// Conversions the callers apply, with the rules of the VB runtime that the
// stored texts were designed for. Each throws RuntimeError when the text
// does not convert ("Type mismatch", "Overflow").

// Decimal text to a 16-bit integer: blanks around it allowed, a fraction is
// rounded half to even, "True"/"False" give -1/0.
short textToInteger(const QString &text);

// "True"/"False" in any case, or a number (non-zero is true).
bool textToBoolean(const QString &text);

// "True" or "False".
QString booleanToText(bool value);

} // namespace quarrow
