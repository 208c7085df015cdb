#include "tablewriter.h"

#include "bytes.h"
#include "valueencoding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarrow {

namespace {

constexpr quint32 kTdefMagic = 1625;
constexpr int kTdefHeader = 63;
constexpr int kColumnDescriptor = 25;
constexpr int kInlineLongValueMax = 64;
constexpr int kSingleLongValueMax = 4076;
constexpr int kChainChunk = 4072;
constexpr qsizetype kLongValueLimit = 0xFFFFFF;
constexpr quint32 kLvalOwner = 0x4C41564C; // "LVAL"

quint8 typeCode(ColumnType type)
{
    switch (type) {
    case ColumnType::Boolean:
        return 0x01;
    case ColumnType::Byte:
        return 0x02;
    case ColumnType::Integer:
        return 0x03;
    case ColumnType::Long:
        return 0x04;
    case ColumnType::Currency:
        return 0x05;
    case ColumnType::Single:
        return 0x06;
    case ColumnType::Double:
        return 0x07;
    case ColumnType::DateTime:
        return 0x08;
    case ColumnType::Binary:
        return 0x09;
    case ColumnType::Text:
        return 0x0A;
    case ColumnType::Ole:
        return 0x0B;
    case ColumnType::Memo:
        return 0x0C;
    case ColumnType::Guid:
        return 0x0F;
    case ColumnType::Decimal:
        return 0x10;
    case ColumnType::BigInt:
        return 0x13;
    case ColumnType::Attachment:
        return 0x12;
    case ColumnType::AccessObjectsData:
        return 0x11;
    }
    return 0;
}

// Size in the fixed area; 0 for variable-length columns and Booleans.
int fixedSize(ColumnType type)
{
    switch (type) {
    case ColumnType::Byte:
        return 1;
    case ColumnType::Integer:
        return 2;
    case ColumnType::Long:
    case ColumnType::Attachment:
    case ColumnType::Single:
        return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::BigInt:
        return 8;
    case ColumnType::Guid:
        return 16;
    case ColumnType::AccessObjectsData:
        return 3992;
    default:
        return 0;
    }
}

bool isFixed(ColumnType type)
{
    return type == ColumnType::Boolean || fixedSize(type) > 0;
}
// Whether the column lives in the fixed area of rows.
bool inFixedArea(const ColumnDesign &column)
{
    return isFixed(column.type) && (!column.variableLength || column.type == ColumnType::Boolean);
}
bool isLong(ColumnType type)
{
    return type == ColumnType::Memo || type == ColumnType::Ole;
}
bool isText(ColumnType type)
{
    return type == ColumnType::Text || type == ColumnType::Memo;
}

const char *typeName(ColumnType type)
{
    static const char *names[] = {
        "Boolean", "Byte", "Integer", "Long", "Currency", "Single",  "Double", "DateTime",
        "Binary",  "Text", "Memo",    "OLE",  "GUID",     "Decimal", "BigInt", "Attachment"};
    return names[int(type)];
}

QByteArray encodeName(const QString &name)
{
    QByteArray out;
    bytes::append16(out, quint16(name.size() * 2));
    out += encodeJetText(name, false);
    return out;
}

// The end of a table definition: each long-value column's two usage maps
// (maps 0 and 1 belong to the table), the terminator, and the length.
void finishDefinition(QByteArray &def, const std::vector<ColumnDesign> &columns,
                      const std::vector<quint32> &maps)
{
    size_t mapIndex = 2;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (!isLong(columns[c].type))
            continue;
        bytes::append16(def, quint16(c));
        bytes::append32(def, maps[mapIndex++]);
        bytes::append32(def, maps[mapIndex++]);
    }
    def.append("\xFF\xFF", 2);
    bytes::put32(def.data() + 8, quint32(def.size()));
}

} // namespace

struct TableWriter::Layout
{
    struct Column
    {
        int fixedOffset = 0;
        int varIndex = 0; // var columns: slot; fixed: var columns before it
        int length = 0;
        quint8 flags = 0;
        quint8 extraFlags = 0;
    };
    std::vector<Column> columns;
    std::vector<int> varColumns; // column numbers in slot order
    int fixedAreaLength = 0;
};

TableWriter::TableWriter(PageStore &store, const TableDesign &design, AccessFormat format,
                         bool jetSystem, quint16 codePage)
    : mStore(store), mDesign(design), mFormat(format), mJetSystem(jetSystem),
      mJet3(format == AccessFormat::Jet3), mCodePage(codePage), mLayout(std::make_unique<Layout>())
{
    int offset = 0;
    for (const ColumnDesign &column : design.columns) {
        Layout::Column c;
        const bool fixed = inFixedArea(column);
        const bool complex = column.type == ColumnType::Attachment;
        c.flags = quint8(0x02 | (fixed ? 0x01 : 0) | (column.autoNumber || complex ? 0x04 : 0) |
                         (jetSystem ? 0x10 : 0));
        c.extraFlags = quint8(isText(column.type) && column.compressible ? 0x01 : 0);
        c.varIndex = int(mLayout->varColumns.size());
        if (fixed) {
            c.fixedOffset = offset;
            c.length = column.type == ColumnType::Boolean ? 1 : fixedSize(column.type);
            offset += fixedSize(column.type);
        } else {
            mLayout->varColumns.push_back(int(mLayout->columns.size()));
            switch (column.type) {
            case ColumnType::Text:
                c.length = mJet3 ? column.size : column.size * 2;
                break;
            case ColumnType::Binary:
                c.length = column.size;
                break;
            case ColumnType::Decimal:
                c.length = 17;
                break;
            default:
                c.length = fixedSize(column.type); // 0 for Memo and OLE
                break;
            }
        }
        mLayout->columns.push_back(c);
    }
    mLayout->fixedAreaLength = offset;
}

TableWriter::~TableWriter() = default;

QString TableWriter::validate() const
{
    if (mDesign.name.isEmpty() || mDesign.name.size() > 64)
        return QStringLiteral("table name '%1' must have 1 to 64 characters").arg(mDesign.name);
    if (mDesign.columns.empty() || mDesign.columns.size() > 255)
        return QStringLiteral("table '%1' must have 1 to 255 columns").arg(mDesign.name);
    for (const ColumnDesign &column : mDesign.columns) {
        const QString where = QStringLiteral("table '%1' column '%2'").arg(mDesign.name, column.name);
        if (column.name.isEmpty() || column.name.size() > 64)
            return where + QStringLiteral(": the name must have 1 to 64 characters");
        if (mJet3) {
            QString error;
            encodeCodePageText(column.name, mCodePage, &error);
            if (!error.isEmpty())
                return where + QStringLiteral(": ") + error;
        }
        const int maxSize = mJetSystem ? 510 : 255;
        if ((column.type == ColumnType::Text || column.type == ColumnType::Binary) &&
            (column.size < 1 || column.size > maxSize))
            return where + QStringLiteral(": size must be 1 to 255");
        if (column.type == ColumnType::Decimal &&
            (column.precision < 1 || column.precision > 28 || column.scale < 0 ||
             column.scale > column.precision))
            return where + QStringLiteral(": precision must be 1 to 28 and scale 0 to precision");
        if (mJet3 && (column.type == ColumnType::Decimal || column.type == ColumnType::BigInt))
            return where + QStringLiteral(": Jet 3 has no Decimal or BigInt columns");
        if (column.type == ColumnType::Attachment &&
            (mFormat == AccessFormat::Jet4 || mFormat == AccessFormat::Jet3))
            return where + QStringLiteral(": attachments need an ACE format");
        if (column.type == ColumnType::BigInt &&
            (mFormat == AccessFormat::Jet4 || mFormat == AccessFormat::Ace12 ||
             mFormat == AccessFormat::Ace14))
            return where + QStringLiteral(": BigInt needs ACE 16 or later");
        if (column.autoNumber && column.type != ColumnType::Long)
            return where + QStringLiteral(": only Long columns can be autonumbers");
    }
    if (mLayout->fixedAreaLength > mStore.maxRowLength() - 16)
        return QStringLiteral("table '%1': the fixed-size columns take too much room")
            .arg(mDesign.name);
    return {};
}

int TableWriter::definitionPageCount() const
{
    const qsizetype length =
        definition(std::vector<quint32>(2 + 2 * mDesign.columns.size(), 0)).size();
    const int page = mStore.pageSize();
    if (length <= page)
        return 1;
    return 1 + int((length - page + (page - 8) - 1) / (page - 8));
}

void TableWriter::reserveDefinition(std::optional<quint32> fixedPage)
{
    if (fixedPage) {
        mDefinitionPages.push_back(*fixedPage);
    } else {
        const int count = definitionPageCount();
        for (int i = 0; i < count; ++i)
            mDefinitionPages.push_back(mStore.allocate());
    }
    mData = std::make_unique<RowPageFiller>(mStore, mDefinitionPages.front());
    mOverflowTargets = std::make_unique<RowPageFiller>(mStore, mDefinitionPages.front());
    mStale = std::make_unique<RowPageFiller>(mStore, mDefinitionPages.front());
    for (const ColumnDesign &column : mDesign.columns)
        mLongValues.push_back(
            isLong(column.type) ? std::make_unique<RowPageFiller>(mStore, kLvalOwner) : nullptr);
}

QString TableWriter::writeRows(const std::vector<Row> &extraRows)
{
    qint64 index = 0;
    for (const Row &row : mDesign.rows) {
        if (QString error = writeRow(row, index++); !error.isEmpty())
            return error;
    }
    for (const Row &row : extraRows) {
        if (QString error = writeRow(row, index++); !error.isEmpty())
            return error;
    }
    for (const Row &row : mDesign.staleRows) {
        QString error;
        const QByteArray encoded =
            encodeRow(row, QStringLiteral("table '%1' stale row").arg(mDesign.name), &error);
        if (!error.isEmpty())
            return error;
        mStale->add(encoded);
    }
    if (mDesign.generator) {
        Row row;
        for (qint64 i = 0; i < mDesign.generatedRows; ++i) {
            row.assign(mDesign.columns.size(), Value{});
            mDesign.generator(i, row);
            if (QString error = writeRow(row, index++); !error.isEmpty())
                return error;
        }
    }
    return {};
}

QString TableWriter::writeRow(const Row &row, qint64 index)
{
    const QString where = QStringLiteral("table '%1' row %2").arg(mDesign.name).arg(index + 1);
    QString error;
    const QByteArray encoded = encodeRow(row, where, &error);
    if (!error.isEmpty())
        return error;
    storeRow(encoded, index);
    return {};
}

void TableWriter::storeRow(const QByteArray &row, qint64 index)
{
    auto listed = [index](const std::vector<qint64> &rows) {
        return std::find(rows.begin(), rows.end(), index) != rows.end();
    };
    if (listed(mDesign.overflowRows)) {
        // The data lives elsewhere, marked 0x8000; the row's own place holds
        // only the target's page/row pointer, marked 0x4000.
        const quint32 target = mOverflowTargets->add(row);
        mOverflowTargets->setRowFlags(target, 0x8000);
        QByteArray pointer(4, '\0');
        bytes::put32(pointer.data(), target);
        mData->setRowFlags(mData->add(pointer), 0x4000);
    } else {
        const quint32 at = mData->add(row);
        if (listed(mDesign.deletedRows)) {
            mData->setRowFlags(at, 0xC000);
            return;
        }
    }
    ++mRowCount;
}

QByteArray TableWriter::encodeRow(const Row &row, const QString &where, QString *rowError)
{
    const auto &columns = mDesign.columns;
    if (row.size() != columns.size()) {
        *rowError =
            where +
            QStringLiteral(": %1 values for %2 columns").arg(row.size()).arg(columns.size());
        return {};
    }
    const int n = int(columns.size());
    QByteArray fixedArea(mLayout->fixedAreaLength, '\0');
    QByteArray nullMask((n + 7) / 8, '\0');
    std::vector<QByteArray> variable(mLayout->varColumns.size());
    for (int c = 0; c < n; ++c) {
        const Value &value = row[size_t(c)];
        const ColumnDesign &column = columns[size_t(c)];
        const auto &layout = mLayout->columns[size_t(c)];
        QString error;
        bool present = !std::holds_alternative<std::monostate>(value);
        if (column.type == ColumnType::Boolean) {
            const bool *flag = std::get_if<bool>(&value);
            if (present && !flag)
                error = QStringLiteral("expected a Boolean value");
            present = flag && *flag;
        } else if (present && !inFixedArea(column) && isFixed(column.type)) {
            variable[size_t(layout.varIndex)] = encodeFixed(column, value, &error);
        } else if (present && isFixed(column.type)) {
            const QByteArray data = encodeFixed(column, value, &error);
            std::memcpy(fixedArea.data() + layout.fixedOffset, data.constData(),
                        size_t(data.size()));
            if (column.autoNumber && error.isEmpty())
                mLastAutoNumber = std::max<qint64>(mLastAutoNumber, std::get<qint64>(value));
        } else if (present) {
            variable[size_t(layout.varIndex)] = encodeVariable(c, value, &error);
        }
        if (!error.isEmpty()) {
            *rowError = where + QStringLiteral(" column '%1': %2").arg(column.name, error);
            return {};
        }
        if (present)
            nullMask[c / 8] = char(quint8(nullMask[c / 8]) | (1u << (c % 8)));
    }
    QByteArray body;
    if (mJet3)
        body.append(char(n));
    else
        bytes::append16(body, quint16(n));
    body += fixedArea;
    std::vector<quint16> offsets;
    for (const QByteArray &data : variable) {
        offsets.push_back(quint16(body.size()));
        body += data;
    }
    QString error;
    const QByteArray out = rowTrailer(body, offsets, nullMask, &error);
    if (!error.isEmpty() || out.size() > mStore.maxRowLength()) {
        *rowError =
            where + (error.isEmpty()
                         ? QStringLiteral(": the row takes %1 bytes, more than a page holds")
                               .arg(out.size())
                         : QStringLiteral(": ") + error);
        return {};
    }
    return out;
}

// Jet 4: EOD, the variable offsets in reverse, their count (u16 each), the
// null mask. Jet 3: the same with single bytes, plus one jump byte per 256
// bytes of row, naming the first offset past each 256-byte boundary.
QByteArray TableWriter::rowTrailer(const QByteArray &body, const std::vector<quint16> &offsets,
                                   const QByteArray &nullMask, QString *error) const
{
    QByteArray out = body;
    if (!mJet3) {
        if (!offsets.empty()) {
            bytes::append16(out, quint16(body.size()));
            for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
                bytes::append16(out, *it);
            bytes::append16(out, quint16(offsets.size()));
        }
        return out + nullMask;
    }
    if (offsets.empty())
        return out + nullMask;
    const int n = int(offsets.size());
    std::vector<int> slots(offsets.begin(), offsets.end());
    slots.push_back(int(body.size())); // EOD is slot n
    int jumps = 0;
    for (;;) {
        const int length = int(body.size()) + 1 + n + jumps + 1 + int(nullMask.size());
        const int needed = (length - 1) / 256;
        if (needed == jumps)
            break;
        jumps = needed;
    }
    // Readers count the meaningful jumps as body/256 and treat one more as a dummy.
    const int meaningful = int(body.size()) / 256;
    if (jumps != meaningful && jumps != meaningful + 1) {
        *error = QStringLiteral("the row has too many variable columns for a Jet 3 row");
        return {};
    }
    out.append(char(slots[size_t(n)] & 0xFF));
    for (int i = n - 1; i >= 0; --i)
        out.append(char(slots[size_t(i)] & 0xFF));
    std::vector<char> jumpBytes;
    for (int k = 0; k < jumps; ++k) {
        int first = 0xFF; // the dummy past the meaningful ones
        if (k < meaningful) {
            first = n;
            for (int i = 0; i <= n; ++i) {
                if (slots[size_t(i)] >= 256 * (k + 1)) {
                    first = i;
                    break;
                }
            }
        }
        jumpBytes.push_back(char(first));
    }
    for (auto it = jumpBytes.rbegin(); it != jumpBytes.rend(); ++it)
        out.append(*it);
    out.append(char(n));
    return out + nullMask;
}

QByteArray TableWriter::encodeText(const QString &text, bool compressible, QString *error) const
{
    return mJet3 ? encodeCodePageText(text, mCodePage, error) : encodeJetText(text, compressible);
}

QByteArray TableWriter::encodeFixed(const ColumnDesign &column, const Value &value,
                                    QString *error) const
{
    QByteArray out(fixedSize(column.type), '\0');
    char *p = out.data();
    auto integer = [&](qint64 low, qint64 high) -> std::optional<qint64> {
        const qint64 *v = std::get_if<qint64>(&value);
        if (!v || *v < low || *v > high) {
            *error = QStringLiteral("expected an integer from %1 to %2").arg(low).arg(high);
            return std::nullopt;
        }
        return *v;
    };
    switch (column.type) {
    case ColumnType::Byte:
        if (auto v = integer(0, 255))
            bytes::put8(p, quint8(*v));
        break;
    case ColumnType::Integer:
        if (auto v = integer(-32768, 32767))
            bytes::put16(p, quint16(*v));
        break;
    case ColumnType::Long:
    case ColumnType::Attachment: // the key into the flat table, set by the builder
        if (auto v =
                integer(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
            bytes::put32(p, quint32(*v));
        break;
    case ColumnType::BigInt:
        if (auto v =
                integer(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()))
            bytes::put64(p, quint64(*v));
        break;
    case ColumnType::Currency:
        if (auto v = std::get_if<CurrencyValue>(&value))
            bytes::put64(p, quint64(v->tenThousandths));
        else
            *error = QStringLiteral("expected a Currency value");
        break;
    case ColumnType::Single:
    case ColumnType::Double:
        if (auto v = std::get_if<double>(&value)) {
            if (column.type == ColumnType::Single)
                bytes::putFloat(p, float(*v));
            else
                bytes::putDouble(p, *v);
        } else {
            *error = QStringLiteral("expected a floating-point value");
        }
        break;
    case ColumnType::DateTime:
        if (auto v = std::get_if<DateTimeValue>(&value))
            bytes::putDouble(p, v->days);
        else
            *error = QStringLiteral("expected a Date/Time value");
        break;
    case ColumnType::AccessObjectsData:
        if (auto v = std::get_if<QByteArray>(&value); v && v->size() <= out.size())
            std::memcpy(p, v->constData(), size_t(v->size()));
        else
            *error = QStringLiteral("expected at most 3992 bytes");
        break;
    case ColumnType::Guid:
        if (auto v = std::get_if<QUuid>(&value))
            out = encodeGuid(*v);
        else
            *error = QStringLiteral("expected a GUID value");
        break;
    default:
        break;
    }
    return out;
}

QByteArray TableWriter::encodeVariable(int c, const Value &value, QString *error)
{
    const ColumnDesign &column = mDesign.columns[size_t(c)];
    switch (column.type) {
    case ColumnType::Text:
    case ColumnType::Memo: {
        const QString *text = std::get_if<QString>(&value);
        if (!text) {
            *error = QStringLiteral("expected text");
            return {};
        }
        if (column.type == ColumnType::Text && text->size() > column.size) {
            *error = QStringLiteral("text of %1 characters exceeds the size %2")
                         .arg(text->size())
                         .arg(column.size);
            return {};
        }
        const QByteArray encoded = encodeText(*text, column.compressible, error);
        return column.type == ColumnType::Text ? encoded : longValue(c, encoded, error);
    }
    case ColumnType::Binary:
    case ColumnType::Ole: {
        const QByteArray *data = std::get_if<QByteArray>(&value);
        if (!data) {
            *error = QStringLiteral("expected binary data");
            return {};
        }
        if (column.type == ColumnType::Binary && data->size() > column.size) {
            *error =
                QStringLiteral("%1 bytes exceed the size %2").arg(data->size()).arg(column.size);
            return {};
        }
        return column.type == ColumnType::Binary ? *data : longValue(c, *data, error);
    }
    case ColumnType::Decimal: {
        const DecimalValue *decimal = std::get_if<DecimalValue>(&value);
        if (!decimal) {
            *error = QStringLiteral("expected a Decimal value");
            return {};
        }
        return encodeDecimal(decimal->text, column.precision, column.scale, error);
    }
    default:
        *error = QStringLiteral("%1 is not a variable-length type")
                     .arg(QLatin1String(typeName(column.type)));
        return {};
    }
}

// Inline up to 64 bytes, one LVAL row up to a page, else a chain of rows, the
// last chunk written first so that every row knows its successor.
QByteArray TableWriter::longValue(int c, const QByteArray &data, QString *error)
{
    if (data.size() > kLongValueLimit) {
        *error = QStringLiteral("long values are limited to 16 MiB");
        return {};
    }
    RowPageFiller &pages = *mLongValues[size_t(c)];
    QByteArray header(12, '\0');
    const quint32 length = quint32(data.size());
    if (data.size() <= kInlineLongValueMax) {
        bytes::put32(header.data(), length | 0x80000000u);
        return header + data;
    }
    const int singleMax = mJet3 ? mStore.maxRowLength() : kSingleLongValueMax;
    const int chunk = mJet3 ? mStore.maxRowLength() - 4 : kChainChunk;
    if (data.size() <= singleMax) {
        bytes::put32(header.data(), length | 0x40000000u);
        bytes::put32(header.data() + 4, pages.add(data));
        return header;
    }
    quint32 next = 0;
    const qsizetype chunks = (data.size() + chunk - 1) / chunk;
    for (qsizetype i = chunks - 1; i >= 0; --i) {
        QByteArray row(4, '\0');
        bytes::put32(row.data(), next);
        row += data.mid(i * chunk, chunk);
        next = pages.add(row);
    }
    bytes::put32(header.data(), length);
    bytes::put32(header.data() + 4, next);
    return header;
}

QByteArray TableWriter::definition(const std::vector<quint32> &maps) const
{
    if (mJet3)
        return jet3Definition(maps);
    const auto &columns = mDesign.columns;
    const bool sortVersion = mFormat != AccessFormat::Jet4 && mFormat != AccessFormat::Ace12;
    QByteArray def(kTdefHeader, '\0');
    char *h = def.data();
    h[0] = 0x02;
    h[1] = 0x01;
    bytes::put32(h + 12, kTdefMagic);
    bytes::put32(h + 16, quint32(mRowCount));
    bytes::put32(h + 20, quint32(mLastAutoNumber));
    h[24] = 0x01;
    h[40] = mJetSystem ? 'S' : 'N';
    bytes::put16(h + 41, quint16(columns.size()));
    bytes::put16(h + 43, quint16(mLayout->varColumns.size()));
    bytes::put16(h + 45, quint16(columns.size()));
    bytes::put32(h + 55, maps[0]);
    bytes::put32(h + 59, maps[1]);
    for (size_t c = 0; c < columns.size(); ++c) {
        const auto &layout = mLayout->columns[c];
        QByteArray d(kColumnDescriptor, '\0');
        char *p = d.data();
        p[0] = char(typeCode(columns[c].type));
        bytes::put32(p + 1, kTdefMagic);
        bytes::put16(p + 5, quint16(c));
        bytes::put16(p + 7, quint16(layout.varIndex));
        bytes::put16(p + 9, quint16(mJetSystem ? 0 : c));
        if (columns[c].type == ColumnType::Decimal) {
            p[11] = char(columns[c].precision);
            p[12] = char(columns[c].scale);
        } else if (columns[c].type == ColumnType::Attachment) {
            bytes::put32(p + 11, c < mComplexIds.size() ? mComplexIds[c] : 0);
        } else {
            bytes::put16(p + 11, 0x0409);
            p[14] = char(isText(columns[c].type) && sortVersion ? 1 : 0);
        }
        p[15] = char(layout.flags);
        p[16] = char(layout.extraFlags);
        bytes::put16(p + 21, quint16(layout.fixedOffset));
        bytes::put16(p + 23, quint16(layout.length));
        def += d;
    }
    for (const ColumnDesign &column : columns)
        def += encodeName(column.name);
    finishDefinition(def, columns, maps);
    return def;
}

QByteArray TableWriter::jet3Definition(const std::vector<quint32> &maps) const
{
    const auto &columns = mDesign.columns;
    QByteArray def(43, '\0');
    char *h = def.data();
    h[0] = 0x02;
    h[1] = 0x01;
    bytes::put32(h + 12, quint32(mRowCount));
    bytes::put32(h + 16, quint32(mLastAutoNumber));
    h[20] = mJetSystem ? 'S' : 'N';
    bytes::put16(h + 21, quint16(columns.size()));
    bytes::put16(h + 23, quint16(mLayout->varColumns.size()));
    bytes::put16(h + 25, quint16(columns.size()));
    bytes::put32(h + 35, maps[0]);
    bytes::put32(h + 39, maps[1]);
    for (size_t c = 0; c < columns.size(); ++c) {
        const auto &layout = mLayout->columns[c];
        QByteArray d(18, '\0');
        char *p = d.data();
        p[0] = char(typeCode(columns[c].type));
        bytes::put16(p + 1, quint16(c));
        bytes::put16(p + 3, quint16(layout.varIndex));
        bytes::put16(p + 5, quint16(mJetSystem ? 0 : c));
        if (isText(columns[c].type)) {
            bytes::put16(p + 9, 0x0409);
            bytes::put16(p + 11, mCodePage);
        }
        p[13] = char(layout.flags);
        bytes::put16(p + 14, quint16(layout.fixedOffset));
        bytes::put16(p + 16, quint16(layout.length));
        def += d;
    }
    for (const ColumnDesign &column : columns) {
        QString ignored;
        const QByteArray name = encodeCodePageText(column.name, mCodePage, &ignored);
        def.append(char(name.size()));
        def += name;
    }
    finishDefinition(def, columns, maps);
    return def;
}

QString TableWriter::finish(UsageMapWriter &maps)
{
    QString error;
    std::vector<quint32> pointers;
    std::vector<quint32> owned = mData->pages();
    owned.insert(owned.end(), mOverflowTargets->pages().begin(), mOverflowTargets->pages().end());
    std::sort(owned.begin(), owned.end());
    pointers.push_back(maps.addMap(owned, &error));
    pointers.push_back(maps.addMap(owned, &error));
    for (const auto &filler : mLongValues) {
        if (!filler)
            continue;
        pointers.push_back(maps.addMap(filler->pages(), &error));
        pointers.push_back(maps.addMap(filler->pages(), &error));
    }
    if (!error.isEmpty())
        return QStringLiteral("table '%1': %2").arg(mDesign.name, error);
    const QByteArray def = definition(pointers);
    // Page 1 holds the first PS bytes, each continuation page 8 header bytes
    // and the next PS - 8.
    qsizetype at = 0;
    for (size_t i = 0; i < mDefinitionPages.size(); ++i) {
        char *page = mStore.page(mDefinitionPages[i]);
        const int header = i == 0 ? 0 : 8;
        const qsizetype take = std::min<qsizetype>(def.size() - at, mStore.pageSize() - header);
        std::memcpy(page + header, def.constData() + at, size_t(take));
        at += take;
        page[0] = 0x02;
        page[1] = 0x01;
        const bool last = i + 1 == mDefinitionPages.size();
        if (mJet3) {
            page[2] = 'V';
            page[3] = 'C';
        } else {
            bytes::put16(page + 2, last ? quint16(std::max<qsizetype>(0, mStore.pageSize() -
                                                                             (header + take) - 8))
                                        : 0);
        }
        bytes::put32(page + 4, last ? 0 : mDefinitionPages[i + 1]);
    }
    if (at != def.size())
        return QStringLiteral("table '%1': the definition outgrew its pages").arg(mDesign.name);
    return {};
}

} // namespace quarrow
