/*
 * Converts a term list to and from the single "FindSets" string, with each term preceded by "::".
 */
#include "findsets.h"

namespace quarrow {

QString joinFindSets(const QStringList &terms)
{
    QString out;
    for (const QString &term : terms) {
        out += QLatin1String("::");
        out += term;
    }
    return out;
}

QStringList splitFindSets(const QString &stored)
{
    return stored.split(QStringLiteral("::"));
}

} // namespace quarrow
