/*
 * Asks xdg-mime which desktop program opens the .xlsx MIME type.
 */
#include "spreadsheetprogram.h"

#include <QProcess>

namespace quarrow {

QString xlsxMimeType()
{
    return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

QString defaultSpreadsheetProgram()
{
    QProcess xdgMime;
    xdgMime.start(QStringLiteral("xdg-mime"),
                  {QStringLiteral("query"), QStringLiteral("default"), xlsxMimeType()});
    // A 10-second timeout, a crash or a non-zero exit all give an empty string.
    if (!xdgMime.waitForFinished(10000) || xdgMime.exitStatus() != QProcess::NormalExit ||
        xdgMime.exitCode() != 0)
        return {};
    // Trimmed to drop the trailing newline that the output ends with.
    return QString::fromLocal8Bit(xdgMime.readAllStandardOutput()).trimmed();
}

} // namespace quarrow
