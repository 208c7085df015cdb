#include "resultsworkbook.h"

#include "failure.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>

namespace quarrow {

namespace {

const char *const kHeaders[] = {"File", "Text", "Table", "Field"};

// Excel's widest column is 255 characters; the library adds its padding to
// the width given.
constexpr double kMaxColumnWidth = 254;

RuntimeError workbookError(const QString &path, lxw_error error)
{
    return RuntimeError(path + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(error)));
}

// Spreadsheet programs read "_xHHHH_" in a cell's XML as the character
// HHHH (the library writes control characters that way). A text that holds
// such a sequence itself gets its underscore escaped, so it reads back as
// typed.
//
// The library takes C strings, so a NUL (binary values read as text hold
// them) would end the cell; it travels as "_x0000_" too.
QString protectLiteralEscapes(const QString &text)
{
    const bool hasEscape = text.contains(QLatin1String("_x"), Qt::CaseInsensitive);
    const bool hasNul = text.contains(QChar(0));
    if (!hasEscape && !hasNul)
        return text;
    QString out = text;
    if (hasEscape) {
        static const QRegularExpression escape(QStringLiteral("_(?=[xX][0-9A-Fa-f]{4}_)"));
        out.replace(escape, QStringLiteral("_x005F_"));
    }
    if (hasNul)
        out.replace(QChar(0), QLatin1String("_x0000_"));
    return out;
}

// One sheet being filled: its next row and the widest text of each column.
struct SheetWriter
{
    lxw_worksheet *sheet = nullptr;
    lxw_row_t nextRow = 0;
    std::array<qsizetype, 4> widths{};

    void write(lxw_col_t column, const QString &text, const QString &path)
    {
        const QString fitted = fitCellText(protectLiteralEscapes(text));
        const lxw_error error =
            worksheet_write_string(sheet, nextRow, column, fitted.toUtf8().constData(), nullptr);
        if (error != LXW_NO_ERROR)
            throw workbookError(path, error);
        widths[column] = std::max(widths[column], fitted.size());
    }

    void fitColumns()
    {
        for (lxw_col_t column = 0; column < 4; ++column) {
            if (widths[column] == 0)
                continue;
            const double width = std::min(kMaxColumnWidth, widths[column] * 1.1 + 2);
            worksheet_set_column(sheet, column, column, width, nullptr);
        }
    }
};

// Closes the workbook when an error leaves the scope early, so its spool
// files go away; the half-written file is removed by the caller.
struct WorkbookCloser
{
    lxw_workbook *workbook;
    ~WorkbookCloser()
    {
        if (workbook)
            workbook_close(workbook);
    }
};

} // namespace

QString fitCellText(const QString &text)
{
    if (text.size() <= kCellTextLimit)
        return text;
    qsizetype keep = kCellTextLimit - 1;
    if (text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

void WriteResultsWorkbook(const HitRows &rows, const QString &path, const QString &tempFolder,
                          int rowsPerSheet)
{
    if (rows.empty())
        return;
    const QByteArray encodedPath = QFile::encodeName(path);
    QByteArray encodedTemp = QFile::encodeName(tempFolder);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = encodedTemp.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(encodedPath.constData(), &options);
    if (!workbook)
        throw RuntimeError(path + QStringLiteral(": the workbook cannot be created"));
    WorkbookCloser closer{workbook};

    const HitRow first = rows.front();
    const std::array<const QString *, 4> firstCells = {&first.file, &first.text, &first.table,
                                                       &first.field};
    SheetWriter current;
    auto startSheet = [&] {
        if (current.sheet)
            current.fitColumns();
        current = SheetWriter{};
        current.sheet = workbook_add_worksheet(workbook, nullptr);
        if (!current.sheet)
            throw RuntimeError(path + QStringLiteral(": a worksheet cannot be added"));
        lxw_col_t column = 0;
        for (int c = 0; c < 4; ++c) {
            if (!firstCells[c]->isEmpty())
                current.write(column++, QString::fromLatin1(kHeaders[c]), path);
        }
        current.nextRow = 1;
    };

    startSheet();
    for (const HitRow &row : rows) {
        if (current.nextRow >= static_cast<lxw_row_t>(rowsPerSheet))
            startSheet();
        lxw_col_t column = 0;
        for (const QString *cell : {&row.file, &row.text, &row.table, &row.field}) {
            if (!cell->isEmpty())
                current.write(column++, *cell, path);
        }
        ++current.nextRow;
    }
    current.fitColumns();

    closer.workbook = nullptr;
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        throw workbookError(path, error);
}

QString createWorkbookFile(const QString &folder)
{
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("Quarrow-results-XXXXXX.xlsx")));
    file.setAutoRemove(false);
    if (!file.open())
        throw RuntimeError(folder + QStringLiteral(": ") + file.errorString());
    return file.fileName();
}

} // namespace quarrow
