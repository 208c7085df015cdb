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

void appendHeaderLine(QString &out, const HitRow &first)
{
    const QString *firstCells[] = {&first.file, &first.text, &first.table, &first.field};
    for (int column = 0; column < 4; ++column) {
        if (!firstCells[column]->isEmpty())
            appendCell(out, kHeaders[column]);
    }
    out += QLatin1String("\r\n");
}

void appendRowLine(QString &out, const HitRow &row)
{
    appendCell(out, row.file);
    appendCell(out, row.text);
    appendCell(out, row.table);
    appendCell(out, row.field);
    out += QLatin1String("\r\n");
}

bool rowsFitCp1252(const HitRows &rows)
{
    for (const HitRow &row : rows) {
        if (!fitsCp1252(row.file) || !fitsCp1252(row.text) || !fitsCp1252(row.table) ||
            !fitsCp1252(row.field))
            return false;
    }
    return true;
}

// Writes to a temporary file beside `path` and renames it over the old file
// when every piece is written.
class ReplacingFile
{
public:
    explicit ReplacingFile(const QString &path) : mFile(path), mPath(path)
    {
        // Never write in place: the old file must survive a failure.
        mFile.setDirectWriteFallback(false);
        if (!mFile.open(QIODevice::WriteOnly))
            fail();
    }
    void write(const QByteArray &bytes)
    {
        if (mFile.write(bytes) != bytes.size())
            fail();
    }
    void commit()
    {
        if (!mFile.commit())
            throw RuntimeError(mPath + QStringLiteral(": ") + mFile.errorString());
    }

private:
    [[noreturn]] void fail()
    {
        const QString reason = mFile.errorString();
        mFile.cancelWriting();
        throw RuntimeError(mPath + QStringLiteral(": ") + reason);
    }

    QSaveFile mFile;
    QString mPath;
};

} // namespace

QString BuildResultsText(const HitRows &rows)
{
    if (rows.empty())
        return {};
    QString out;
    appendHeaderLine(out, rows.front());
    for (const HitRow &row : rows)
        appendRowLine(out, row);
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
    ReplacingFile file(path);
    file.write(encodeResultsText(text));
    file.commit();
}

void WriteResultsTextFile(const HitRows &rows, const QString &path)
{
    ReplacingFile file(path);
    if (!rows.empty()) {
        const bool cp1252 = rowsFitCp1252(rows);
        auto encode = [cp1252](const QString &text) {
            return cp1252 ? toCp1252(text) : text.toUtf8();
        };
        QString block;
        appendHeaderLine(block, rows.front());
        if (!cp1252)
            file.write(QByteArray("\xEF\xBB\xBF"));
        constexpr qsizetype kBlockChars = 1 << 20;
        for (const HitRow &row : rows) {
            appendRowLine(block, row);
            if (block.size() >= kBlockChars) {
                file.write(encode(block));
                block.resize(0);
            }
        }
        file.write(encode(block));
    }
    file.commit();
}

} // namespace quarrow
