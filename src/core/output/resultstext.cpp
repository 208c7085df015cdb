#include "resultstext.h"

#include "cp1252.h"
#include "failure.h"

#include <QSaveFile>

namespace quarrow {

namespace {

const QString kHeaders[] = {QStringLiteral("File"), QStringLiteral("Text"),
                            QStringLiteral("Table"), QStringLiteral("Field")};

void appendCell(QString &out, const QString &cell)
{
    if (cell.isEmpty())
        return;
    out += cell;
    out += QLatin1Char('\t');
}

} // namespace

QString BuildResultsText(const std::vector<HitRow> &rows)
{
    if (rows.empty())
        return {};
    QString out;
    const HitRow &first = rows.front();
    const QString *firstCells[] = {&first.file, &first.text, &first.table, &first.field};
    for (int column = 0; column < 4; ++column) {
        if (!firstCells[column]->isEmpty())
            appendCell(out, kHeaders[column]);
    }
    out += QLatin1String("\r\n");
    for (const HitRow &row : rows) {
        appendCell(out, row.file);
        appendCell(out, row.text);
        appendCell(out, row.table);
        appendCell(out, row.field);
        out += QLatin1String("\r\n");
    }
    return out;
}

bool fitsCp1252(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Plain ASCII and Latin-1 letters first: they are nearly every character.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            continue;
        if (unicodeToCp1252(u) == '?')
            return false;
    }
    return true;
}

QByteArray encodeResultsText(const QString &text)
{
    if (fitsCp1252(text))
        return toCp1252(text);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void WriteTextFile(const QString &text, const QString &path)
{
    QSaveFile file(path);
    // Never write in place: the old file must survive a failure.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw RuntimeError(path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = encodeResultsText(text);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw RuntimeError(path + QStringLiteral(": ") + reason);
    }
    if (!file.commit())
        throw RuntimeError(path + QStringLiteral(": ") + file.errorString());
}

} // namespace quarrow
