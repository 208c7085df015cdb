/*
 * Keeps named text values in a QSettings INI store and converts stored texts to integers and
 * booleans by VB runtime rules. Every read and write goes through key(), which puts the name under
 * the product's section. The int and bool getters only turn their default into text; callers
 * convert the returned text with textToInteger or textToBoolean.
 */
#include "settingsstore.h"

#include "failure.h"
#include "productconfig.h"

#include <QSettings>

#include <cmath>
#include <limits>

namespace quarrow {

namespace {

QString key(const QString &name)
{
    return product::settingsSection() + QLatin1Char('/') + name;
}

// A number in the forms the VB runtime accepts from text (decimal with an
// optional fraction or exponent, or "&H" hexadecimal).
bool parseNumber(const QString &text, double &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        // Example: "&HFF" gives 255; a bare "&H" fails to parse and counts as no number.
        const qlonglong v = t.mid(2).toLongLong(&ok, 16);
        value = static_cast<double>(v);
        return ok;
    }
    value = t.toDouble(&ok);
    // A non-finite result is refused, so the converters throw Type mismatch for it.
    return ok && std::isfinite(value);
}

} // namespace

SettingsStore::SettingsStore()
    : mSettings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            product::settingsOrganization(), product::name()))
{
}

SettingsStore::SettingsStore(const QString &iniFile)
    : mSettings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::GetSetting(const QString &name, const QString &defaultValue) const
{
    const QVariant v = mSettings->value(key(name));
    if (!v.isValid())
        return defaultValue;
    // A hand-edited INI line with unquoted commas reads back as a list.
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

QString SettingsStore::GetSetting(const QString &name, int defaultValue) const
{
    return GetSetting(name, QString::number(defaultValue));
}

QString SettingsStore::GetSetting(const QString &name, bool defaultValue) const
{
    return GetSetting(name, booleanToText(defaultValue));
}

void SettingsStore::SaveSetting(const QString &name, const QString &text)
{
    mSettings->setValue(key(name), text);
    // sync() writes the change to the INI file now rather than at some later point or when the
    // QSettings object goes away.
    mSettings->sync();
}

QString SettingsStore::fileName() const
{
    return mSettings->fileName();
}

short textToInteger(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return -1;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return 0;
    double value = 0;
    if (!parseNumber(t, value))
        throw RuntimeError(QStringLiteral("Type mismatch"));
    // Example: "2.5" rounds to 2 and "3.5" to 4; "32767.5" rounds to 32768 and throws Overflow.
    const double rounded = std::nearbyint(value); // the default mode rounds half to even
    if (rounded < std::numeric_limits<short>::min() || rounded > std::numeric_limits<short>::max())
        throw RuntimeError(QStringLiteral("Overflow"));
    return static_cast<short>(rounded);
}

bool textToBoolean(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    double value = 0;
    if (!parseNumber(t, value))
        throw RuntimeError(QStringLiteral("Type mismatch"));
    // Any non-zero number is true: "0.5" and "&H1" give true, "0" and " 0.0 " give false.
    return value != 0;
}

QString booleanToText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace quarrow
