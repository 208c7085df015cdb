#include "failure.h"
#include "output/resultsworkbook.h"
#include "printers.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

namespace quarrow {
namespace {

HitRow row(const QString &file, const QString &text, const QString &table, const QString &field)
{
    return {file, text, table, field};
}

// One sheet as read back from the workbook's XML: cell reference to text,
// and whether every cell was a text cell (no formulas, no numbers).
struct Sheet
{
    std::map<QString, QString> cells;
    bool allText = true;
    std::map<int, double> widths; // column number (1 = A) to width in characters
};

// Cell text as a spreadsheet program reads it: "_xHHHH_" stands for the
// character HHHH (that is how control characters and CR travel).
QString decodeCellText(const QString &stored)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    auto match = escape.globalMatch(stored);
    while (match.hasNext()) {
        const auto m = match.next();
        out += stored.mid(from, m.capturedStart() - from);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    return out + stored.mid(from);
}

QByteArray member(const QString &xlsx, const QString &name)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, name});
    EXPECT_TRUE(unzip.waitForFinished(60000));
    return unzip.readAllStandardOutput();
}

Sheet readSheet(const QString &xlsx, int number)
{
    Sheet sheet;
    QXmlStreamReader xml(
        member(xlsx, QStringLiteral("xl/worksheets/sheet%1.xml").arg(number)));
    QString ref;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("col")) {
            const auto a = xml.attributes();
            sheet.widths[a.value(QLatin1String("min")).toInt()] =
                a.value(QLatin1String("width")).toDouble();
        } else if (xml.name() == QLatin1String("c")) {
            ref = xml.attributes().value(QLatin1String("r")).toString();
            if (xml.attributes().value(QLatin1String("t")) != QLatin1String("inlineStr"))
                sheet.allText = false;
        } else if (xml.name() == QLatin1String("f")) {
            sheet.allText = false;
        } else if (xml.name() == QLatin1String("t")) {
            sheet.cells[ref] = decodeCellText(xml.readElementText());
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return sheet;
}

class ResultsWorkbookTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("r.xlsx"));
};

TEST_F(ResultsWorkbookTest, HeaderAndRowsWithEmptyCellsLeftOut)
{
    const std::vector<HitRow> rows = {
        row(QStringLiteral("/db/a.mdb"), QStringLiteral("Smith"), QStringLiteral("Customers"),
            QString()),
        row(QStringLiteral("/db/b.mdb"), QStringLiteral("x"), QStringLiteral("T"),
            QStringLiteral("F")),
        row(QStringLiteral("/db/c.mdb"), QString(), QStringLiteral("Module1"),
            QStringLiteral("Start line: 3")),
    };
    WriteResultsWorkbook(rows, path, dir.path());
    const Sheet sheet = readSheet(path, 1);
    const std::map<QString, QString> expected = {
        {QStringLiteral("A1"), QStringLiteral("File")},
        {QStringLiteral("B1"), QStringLiteral("Text")},
        {QStringLiteral("C1"), QStringLiteral("Table")},
        {QStringLiteral("A2"), QStringLiteral("/db/a.mdb")},
        {QStringLiteral("B2"), QStringLiteral("Smith")},
        {QStringLiteral("C2"), QStringLiteral("Customers")},
        {QStringLiteral("A3"), QStringLiteral("/db/b.mdb")},
        {QStringLiteral("B3"), QStringLiteral("x")},
        {QStringLiteral("C3"), QStringLiteral("T")},
        {QStringLiteral("D3"), QStringLiteral("F")},
        {QStringLiteral("A4"), QStringLiteral("/db/c.mdb")},
        {QStringLiteral("B4"), QStringLiteral("Module1")},
        {QStringLiteral("C4"), QStringLiteral("Start line: 3")},
    };
    EXPECT_EQ(sheet.cells, expected);
    EXPECT_TRUE(sheet.allText);
    // Each column as wide as its longest text: "Start line: 3" in C, "/db/a.mdb"
    // in A, "F" alone in D.
    ASSERT_EQ(sheet.widths.size(), 4u);
    EXPECT_GT(sheet.widths.at(3), sheet.widths.at(1));
    EXPECT_GT(sheet.widths.at(1), sheet.widths.at(4));
    EXPECT_TRUE(member(path, QStringLiteral("xl/worksheets/sheet2.xml")).isEmpty());
}

TEST_F(ResultsWorkbookTest, ValuesStayTextEqualsSignsAndAll)
{
    const QString values[] = {QStringLiteral("=SUM(A1)"), QStringLiteral("a=b"),
                              QStringLiteral("0042"), QStringLiteral("1/15/2020"),
                              QStringLiteral("<&>\"' Жук \U0001F600"),
                              QStringLiteral("tab\tline\r\nbreak \x01\x1f"),
                              QStringLiteral("_x0041_ stays as typed"),
                              QStringLiteral("binary") + QChar(0) + QStringLiteral("after a NUL")};
    std::vector<HitRow> rows;
    for (const QString &v : values)
        rows.push_back(row(QStringLiteral("/db/x=1.mdb"), v, v, v));
    WriteResultsWorkbook(rows, path, dir.path());
    const Sheet sheet = readSheet(path, 1);
    EXPECT_TRUE(sheet.allText);
    for (int i = 0; i < int(std::size(values)); ++i) {
        const QString n = QString::number(i + 2);
        EXPECT_EQ(sheet.cells.at(QStringLiteral("A") + n), QStringLiteral("/db/x=1.mdb"));
        for (const char *column : {"B", "C", "D"}) {
            EXPECT_EQ(sheet.cells.at(QString::fromLatin1(column) + n), values[i])
                << column << n.toStdString();
        }
    }
}

TEST_F(ResultsWorkbookTest, TooLongTextsAreCutWithAMark)
{
    const QString longText = QString(40000, QLatin1Char('x'));
    // A surrogate pair straddling the cut is not split.
    QString pairAtCut = QString(kCellTextLimit - 2, QLatin1Char('y')) + QStringLiteral("\U0001F600zz");
    WriteResultsWorkbook({row(QStringLiteral("f"), longText, pairAtCut, QStringLiteral("F"))}, path,
                         dir.path());
    const Sheet sheet = readSheet(path, 1);
    const QString cut = sheet.cells.at(QStringLiteral("B2"));
    EXPECT_EQ(cut.size(), kCellTextLimit);
    EXPECT_EQ(cut.left(kCellTextLimit - 1), longText.left(kCellTextLimit - 1));
    EXPECT_EQ(cut.back(), QChar(0x2026));
    EXPECT_EQ(sheet.cells.at(QStringLiteral("C2")),
              QString(kCellTextLimit - 2, QLatin1Char('y')) + QChar(0x2026));
    EXPECT_EQ(sheet.cells.at(QStringLiteral("D2")), QStringLiteral("F"));
    EXPECT_LE(sheet.widths.at(2), 255.0); // the widest column a spreadsheet allows
}

TEST_F(ResultsWorkbookTest, RowsPastTheSheetLimitGoOnInTheNextSheet)
{
    std::vector<HitRow> rows;
    for (int i = 1; i <= 5; ++i)
        rows.push_back(row(QStringLiteral("f%1").arg(i), QStringLiteral("t"), QStringLiteral("T"),
                           QStringLiteral("F")));
    WriteResultsWorkbook(rows, path, dir.path(), 3);
    const Sheet first = readSheet(path, 1);
    const Sheet second = readSheet(path, 2);
    const Sheet third = readSheet(path, 3);
    EXPECT_EQ(first.cells.at(QStringLiteral("A1")), QStringLiteral("File"));
    EXPECT_EQ(first.cells.at(QStringLiteral("A2")), QStringLiteral("f1"));
    EXPECT_EQ(first.cells.at(QStringLiteral("A3")), QStringLiteral("f2"));
    EXPECT_EQ(first.cells.count(QStringLiteral("A4")), 0u);
    EXPECT_EQ(second.cells.at(QStringLiteral("D1")), QStringLiteral("Field"));
    EXPECT_EQ(second.cells.at(QStringLiteral("A2")), QStringLiteral("f3"));
    EXPECT_EQ(second.cells.at(QStringLiteral("A3")), QStringLiteral("f4"));
    EXPECT_EQ(third.cells.at(QStringLiteral("A2")), QStringLiteral("f5"));
    EXPECT_EQ(third.cells.size(), 8u);
}

TEST_F(ResultsWorkbookTest, AFolderThatCannotHoldTheFileFails)
{
    const QString missing = dir.filePath(QStringLiteral("no/such/r.xlsx"));
    try {
        WriteResultsWorkbook({row(QStringLiteral("f"), QStringLiteral("t"), QString(), QString())},
                             missing, dir.path());
        FAIL() << "no failure";
    } catch (const RuntimeError &e) {
        EXPECT_TRUE(e.description().startsWith(missing)) << e.description().toStdString();
    }
}

TEST_F(ResultsWorkbookTest, NewFilesInTheTemporaryFolderNeverCollide)
{
    const QString a = createWorkbookFile(dir.path());
    const QString b = createWorkbookFile(dir.path());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).isFile());
    EXPECT_EQ(QFileInfo(a).path(), dir.path());
    EXPECT_TRUE(a.endsWith(QLatin1String(".xlsx")));
}

} // namespace
} // namespace quarrow
