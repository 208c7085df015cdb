#pragma once

#include <QString>

// Product configuration: the names and addresses that the program shows or
// files its settings under. Kept in one place so that a rebranding touches
// this file only.
namespace quarrow::product {

inline QString name()
{
    return QStringLiteral("Quarrow");
}

// Settings are filed under this organization and section (the section is the
// product name).
inline QString settingsOrganization()
{
    return QStringLiteral("Verrand");
}
inline QString settingsSection()
{
    return name();
}

inline QString supportEmail()
{
    return QStringLiteral("support@verrand.com");
}
inline QString contactPage()
{
    return QStringLiteral("https://www.verrand.com/contact/");
}

// Host of the download pages offered when no database reader can be created.
inline QString downloadSite()
{
    return QStringLiteral("https://www.microsoft.com");
}

} // namespace quarrow::product
