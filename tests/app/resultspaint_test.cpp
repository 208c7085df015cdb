// What the results list paints: the File column elided in the middle, and
// the highlight on exactly the matched characters whatever the text holds.
// The cells are painted through the view's own delegates onto a device that
// records every piece of text drawn, with its pen and place.
#include "celltext.h"
#include "hittextdelegate.h"
#include "resultsmodel.h"
#include "resultsview.h"

#include <QHeaderView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextItem>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

// Pen for ordinary cell text. Highlighted characters are painted in black, so pieces can be told
// apart by their pen.
const QColor kTextColor(0, 0, 255);
// Colour of the mark filled behind matched characters.
const QColor kHighlight(0xff, 0xd8, 0x4d);

// What was painted: the pieces of text with their pen and left edge, and the
// rectangles filled with their colour, in the order drawn.
struct Recording
{
    struct Piece
    {
        QString text;
        QColor pen;
        // Device x where the text item starts, after the painter's transform, so it can be
        // compared with fill rectangles.
        qreal x;
    };
    struct Fill
    {
        QRectF rect;
        QColor color;
    };
    std::vector<Piece> pieces;
    std::vector<Fill> fills;

    // The text drawn in one pen, pieces joined in the order drawn.
    QString textIn(const QColor &pen) const
    {
        QString text;
        for (const Piece &p : pieces) {
            // Colours are compared exactly, including alpha.
            if (p.pen == pen)
                text += p.text;
        }
        return text;
    }
    // Joins every piece in drawing order. This equals the shown text only when the pieces are
    // drawn in logical order.
    QString allText() const
    {
        QString text;
        for (const Piece &p : pieces)
            text += p.text;
        return text;
    }
};

// A paint engine that draws nothing and keeps only the text items and filled rectangles it
// receives. It tracks pen, brush and transform from state updates, so each record carries the
// values current at that call.
class RecordingEngine : public QPaintEngine
{
public:
    Recording recording;

    // Claiming every feature keeps QPainter from emulating operations through other calls, so text
    // and rectangles arrive here directly.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // Only pen, brush and transform are kept; font, clipping and other state are ignored.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyPen)
            mPen = state.pen();
        if (state.state() & DirtyBrush)
            mBrush = state.brush();
        if (state.state() & DirtyTransform)
            mTransform = state.transform();
    }
    // drawPixmap is pure virtual in QPaintEngine, so it must be overridden; pixmaps are not
    // recorded.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        recording.pieces.push_back({item.text(), mPen.color(), mTransform.map(at).x()});
    }
    // Both the float and integer overloads are overridden, so fills are recorded whichever one the
    // painter calls.
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            recording.fills.push_back({mTransform.mapRect(rects[i]), mBrush.color()});
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            recording.fills.push_back({mTransform.mapRect(QRectF(rects[i])), mBrush.color()});
    }

private:
    QPen mPen;
    QBrush mBrush;
    QTransform mTransform;
};

// A paint device with a fixed size of 4000 by 100 pixels at 96 dpi that hands every QPainter its
// single recording engine.
class RecordingDevice : public QPaintDevice
{
public:
    // Mutable because paintEngine() is const yet must return a non-const engine.
    mutable RecordingEngine engine;
    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return 4000;
        case PdmHeight: return 100;
        case PdmWidthMM: return 1000;
        case PdmHeightMM: return 25;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        // The scaled ratio is the ratio of 1 multiplied by Qt's fixed scale factor.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 96;
        }
    }
};

// The results view, with the options it paints its cells with.
class View : public ResultsView
{
public:
    // Exposes the protected initViewItemOption, so cells are painted with the view's own font,
    // palette and flags.
    QStyleOptionViewItem itemOption() const
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        return option;
    }
};

class ResultsPaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *header : {"File", "Text", "Table", "Field"}) {
            model.setHeaderData(model.columnCount(), Qt::Horizontal,
                                QString::fromLatin1(header), Qt::DisplayRole);
        }
        view.setResults(&model);
        // The single term, matched ignoring case, decides which characters the text delegate
        // highlights.
        model.setMatcher(std::make_shared<TermMatcher>(QStringList{QStringLiteral("needle")},
                                                       CaseMode::IgnoreCase));
    }

    // Paints cell (row, column) `width` pixels wide as the view would.
    Recording paint(int row, int column, int width)
    {
        const QModelIndex index = model.index(row, column);
        QStyleOptionViewItem option = view.itemOption();
        // Height is the view's default row height, so elision depends only on the given width.
        option.rect = QRect(0, 0, width, view.verticalHeader()->defaultSectionSize());
        // The Text colour is replaced so plain pieces stay distinct from the black highlighted
        // ones.
        option.palette.setColor(QPalette::Text, kTextColor);
        RecordingDevice device;
        {
            // The painter lives in its own scope so painting has ended before the recording is
            // copied out.
            QPainter painter(&device);
            // The column's delegate is called directly, as the view would call it for that cell.
            view.itemDelegateForColumn(column)->paint(&painter, option, index);
        }
        return device.engine.recording;
    }
    int add(const QString &file, const QString &text)
    {
        // Table and Field are fixed; only File and Text vary between rows.
        model.append({{file, text, QStringLiteral("MSysObjects"), QStringLiteral("LvProp")}});
        return model.rowCount() - 1;
    }

    ResultsModel model;
    View view;
};

TEST_F(ResultsPaintTest, TheFileColumnKeepsTheFileNameInANarrowColumn)
{
    const QString path = QStringLiteral("/home/ann/Documents/Access files/2021/Inventory.mdb");
    const int row = add(path, QStringLiteral("needle"));
    // At 190 pixels the path must be cut in the middle, keeping the start and the file name with
    // an ellipsis (U+2026) between.
    const QString painted = paint(row, ResultsModel::kFileColumn, 190).allText();
    EXPECT_TRUE(painted.startsWith(QStringLiteral("/home/"))) << painted.toStdString();
    EXPECT_TRUE(painted.endsWith(QStringLiteral("Inventory.mdb"))) << painted.toStdString();
    EXPECT_TRUE(painted.contains(QChar(0x2026))) << painted.toStdString();
    EXPECT_EQ(paint(row, ResultsModel::kFileColumn, 2000).allText(), path) << "wide: whole";
    // The row keeps the whole path for everything that reads it.
    EXPECT_EQ(model.rows().file(size_t(row)), path);
}

// Pairs bytes into little-endian UTF-16 units without validation, so lone surrogates survive. An
// odd last byte is dropped.
QString fromBytesAsUtf16(const QByteArray &bytes)
{
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    return text;
}

// Binary data as the reader turns it into text: bytes taken as UTF-16LE
// units. Mostly small bytes, as in stored properties: controls, U+009C,
// C1 codes, a lone surrogate.
QString binaryText()
{
    QByteArray bytes;
    for (int i = 0; i < 48; ++i) {
        bytes += char((i * 37 + 11) & 0xff);
        bytes += char(i % 6 == 0 ? 0xd8 : 0);
    }
    bytes += QByteArray("\x9c\x00\x01\x00\x00\x00\x85\x00", 8);
    // The only letters are the searched term in capitals, so the case-insensitive matcher must
    // find it among the other units.
    bytes += QByteArray("N\0E\0E\0D\0L\0E\0", 12);
    bytes += QByteArray("\x9c\x00\x1b\x00\x00\xdc", 6);
    return fromBytesAsUtf16(bytes);
}

TEST_F(ResultsPaintTest, TheHighlightCoversTheMatchedCharactersWhateverTheTextHolds)
{
    struct Case
    {
        const char *name;
        QString text;
        QString highlighted; // as painted
        bool wholeLine;      // the whole text is painted, in logical order
    };
    const Case cases[] = {
        {"plain", QStringLiteral("a needle here"), QStringLiteral("needle"), true},
        {"control characters", QStringLiteral("\x01\x02" "ab\x1f" "NEEDLE\x7f" "c"),
         QStringLiteral("NEEDLE"), true},
        {"tabs and line breaks", QStringLiteral("a\tb\r\nc\rd\ne\x0b" "Needle\tz"),
         QStringLiteral("Needle"), true},
        {"U+009C before the match", QStringLiteral("x\u009cy\u009c needle z"),
         QStringLiteral("needle"), true},
        {"two matches around C1 codes", QStringLiteral("needle\u0085\u0090needle"),
         QStringLiteral("needleneedle"), true},
        {"surrogate pairs", QStringLiteral("\U0001F600\U0001F600needle\U0001F600"),
         QStringLiteral("needle"), true},
        {"lone surrogates",
         QString(QChar(0xd800)) + QStringLiteral("a") + QChar(0xdc00) + QStringLiteral("needle") +
             QChar(0xd800),
         QStringLiteral("needle"), true},
        {"binary data", binaryText(), QStringLiteral("NEEDLE"), false},
    };
    for (const Case &c : cases) {
        const int row = add(QStringLiteral("/f.mdb"), c.text);
        const Recording painted = paint(row, ResultsModel::kTextColumn, 3000);
        // Joining the black pieces gives the matched text as it was painted.
        EXPECT_EQ(painted.textIn(Qt::black), c.highlighted) << c.name;
        // Binary data is not required to be painted in logical order, so only its highlight and
        // mark are checked.
        if (c.wholeLine) {
            // The painted text must equal shownCellText of the raw text. That mapping keeps one
            // unit per unit, so match offsets found on the raw text still line up.
            EXPECT_EQ(painted.allText(), shownCellText(c.text)) << c.name;
        }
        // The mark lies under the first highlighted piece.
        const auto fill = std::find_if(painted.fills.begin(), painted.fills.end(),
                                       [](const auto &f) { return f.color == kHighlight; });
        const auto piece = std::find_if(painted.pieces.begin(), painted.pieces.end(),
                                        [](const auto &p) { return p.pen == Qt::black; });
        ASSERT_NE(fill, painted.fills.end()) << c.name;
        ASSERT_NE(piece, painted.pieces.end()) << c.name;
        // The mark's left edge must lie within one pixel of where the first black piece begins.
        EXPECT_NEAR(fill->rect.left(), piece->x, 1.0) << c.name;
    }
}

TEST_F(ResultsPaintTest, AnElidedTextHighlightsOnlyWhatIsPainted)
{
    const QString text = QStringLiteral("\u009c") + QString(200, QLatin1Char('x')) +
                         QStringLiteral("needle");
    const int row = add(QStringLiteral("/f.mdb"), text);
    // At both widths the term lies past the cut, so nothing is highlighted and the text ends in
    // the ellipsis.
    for (const int width : {60, 120}) {
        const Recording painted = paint(row, ResultsModel::kTextColumn, width);
        EXPECT_TRUE(painted.allText().endsWith(QChar(0x2026))) << width;
        // The leading U+009C is painted as U+FFFD, as shownCellText maps C1 codes.
        EXPECT_TRUE(painted.allText().startsWith(QChar(0xfffd))) << width;
        EXPECT_EQ(painted.textIn(Qt::black), QString()) << width;
    }
    const QString cut = QString(10, QLatin1Char('x')) + QStringLiteral("needle and more text");
    // Given the match at start 10 with length 6 and a width of thirteen 'x' advances, the cut
    // falls inside the term.
    const HitTextDelegate::Painted painted = HitTextDelegate::paintedText(
        cut, {10, 6}, view.font(),
        view.fontMetrics().horizontalAdvance(QString(13, QLatin1Char('x'))));
    // The match runs into the ellipsis: only its painted start is marked.
    ASSERT_EQ(painted.highlights.size(), 2);
    // highlights holds a start and a length. The length is cut to the characters painted before
    // the ellipsis.
    EXPECT_EQ(painted.highlights[0], 10);
    EXPECT_GT(painted.highlights[1], 0);
    EXPECT_LT(painted.highlights[1], 6);
    EXPECT_EQ(painted.text.mid(10, painted.highlights[1]),
              QStringLiteral("needle").left(painted.highlights[1]));
}

TEST(ShownCellText, KeepsEveryPosition)
{
    struct Case
    {
        const char *name;
        QString text;
        QString shown;
    };
    // Line breaks, tabs and U+2028 become spaces. C0 controls and DEL become Control Pictures
    // symbols. C1 codes and lone surrogates become U+FFFD, while valid pairs and letters pass
    // through.
    const Case cases[] = {
        {"breaks", QStringLiteral("a\r\nb\tc\u2028d"), QStringLiteral("a  b c d")},
        {"controls", QString(QChar(0)) + QChar(1) + QChar(0x7f), QStringLiteral("\u2400\u2401\u2421")},
        {"C1", QStringLiteral("\u0080\u009c\u009f\u00a0"), QStringLiteral("\ufffd\ufffd\ufffd\u00a0")},
        {"pairs kept", QStringLiteral("\U0001F600"), QStringLiteral("\U0001F600")},
        {"lone", QString(QChar(0xdc00)) + QChar(0xd800), QStringLiteral("\ufffd\ufffd")},
        {"letters", QStringLiteral("Zoë ÅÆ שלום"), QStringLiteral("Zoë ÅÆ שלום")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(shownCellText(c.text), c.shown) << c.name;
        // The length must stay the same, since highlight offsets index the raw and shown strings
        // alike.
        EXPECT_EQ(shownCellText(c.text).size(), c.text.size()) << c.name;
    }
}

} // namespace
} // namespace quarrow
