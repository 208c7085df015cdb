#include "termlistfile.h"

#include "cp1252.h"
#include "failure.h"
#include "paths.h"

#include <QFile>

namespace quarrow {

QStringList ReadTextFileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw RuntimeError(path + QStringLiteral(": ") + file.errorString());

    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        lines.append(fromCp1252(bytes.mid(start, i - start)));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size() || lines.isEmpty())
        lines.append(fromCp1252(bytes.mid(start)));
    return lines;
}

QStringList readTermListFile(const QString &path)
{
    if (!PathExists(path))
        throw RuntimeError(QStringLiteral("File not found"));
    QStringList terms;
    for (const QString &line : ReadTextFileLines(path)) {
        bool blank = true;
        for (QChar c : line) {
            if (c != QLatin1Char(' ')) {
                blank = false;
                break;
            }
        }
        if (!blank)
            terms.append(line);
    }
    return terms;
}

} // namespace quarrow
