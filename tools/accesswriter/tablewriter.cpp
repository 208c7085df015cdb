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
    case ColumnType::Boolean: return 0x01;
    case ColumnType::Byte: return 0x02;
    case ColumnType::Integer: return 0x03;
    case ColumnType::Long: return 0x04;
    case ColumnType::Currency: return 0x05;
    case ColumnType::Single: return 0x06;
    case ColumnType::Double: return 0x07;
    case ColumnType::DateTime: return 0x08;
    case ColumnType::Binary: return 0x09;
    case ColumnType::Text: return 0x0A;
    case ColumnType::Ole: return 0x0B;
    case ColumnType::Memo: return 0x0C;
    case ColumnType::Guid: return 0x0F;
    case ColumnType::Decimal: return 0x10;
    case ColumnType::BigInt: return 0x13;
    }
    return 0;
}

// Size in the fixed area; 0 for variable-length columns and Booleans.
int fixedSize(ColumnType type)
{
    switch (type) {
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long:
    case ColumnType::Single: return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::BigInt: return 8;
    case ColumnType::Guid: return 16;
    default: return 0;
    }
}

bool isFixed(ColumnType type) { return type == ColumnType::Boolean || fixedSize(type) > 0; }
bool isLong(ColumnType type) { return type == ColumnType::Memo || type == ColumnType::Ole; }
bool isText(ColumnType type) { return type == ColumnType::Text || type == ColumnType::Memo; }

const char *typeName(ColumnType type)
{
    static const char *names[] = {"Boolean", "Byte", "Integer", "Long", "Currency",
                                  "Single", "Double", "DateTime", "Binary", "Text",
                                  "Memo", "OLE", "GUID", "Decimal", "BigInt"};
    return names[int(type)];
}

QByteArray encodeName(const QString &name)
{
    QByteArray out;
    bytes::append16(out, quint16(name.size() * 2));
    out += encodeJetText(name, false);
    return out;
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

TableWriter::TableWriter(PageStore &store, const TableSpec &spec, AccessFormat format,
                         bool jetSystem)
    : mStore(store), mSpec(spec), mFormat(format), mJetSystem(jetSystem),
      mLayout(std::make_unique<Layout>())
{
    int offset = 0;
    for (const ColumnSpec &column : spec.columns) {
        Layout::Column c;
        const bool fixed = isFixed(column.type);
        c.flags = quint8(0x02 | (fixed ? 0x01 : 0) | (column.autoNumber ? 0x04 : 0) |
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
            case ColumnType::Text: c.length = column.size * 2; break;
            case ColumnType::Binary: c.length = column.size; break;
            case ColumnType::Decimal: c.length = 17; break;
            default: c.length = 0; break;
            }
        }
        mLayout->columns.push_back(c);
    }
    mLayout->fixedAreaLength = offset;
}

TableWriter::~TableWriter() = default;

QString TableWriter::validate() const
{
    if (mSpec.name.isEmpty() || mSpec.name.size() > 64)
        return QStringLiteral("table name '%1' must have 1 to 64 characters").arg(mSpec.name);
    if (mSpec.columns.empty() || mSpec.columns.size() > 255)
        return QStringLiteral("table '%1' must have 1 to 255 columns").arg(mSpec.name);
    for (const ColumnSpec &column : mSpec.columns) {
        const QString where = QStringLiteral("table '%1' column '%2'").arg(mSpec.name, column.name);
        if (column.name.isEmpty() || column.name.size() > 64)
            return where + QStringLiteral(": the name must have 1 to 64 characters");
        const int maxSize = mJetSystem ? 510 : 255;
        if ((column.type == ColumnType::Text || column.type == ColumnType::Binary) &&
            (column.size < 1 || column.size > maxSize))
            return where + QStringLiteral(": size must be 1 to 255");
        if (column.type == ColumnType::Decimal &&
            (column.precision < 1 || column.precision > 28 || column.scale < 0 ||
             column.scale > column.precision))
            return where + QStringLiteral(": precision must be 1 to 28 and scale 0 to precision");
        if (column.type == ColumnType::BigInt &&
            (mFormat == AccessFormat::Jet4 || mFormat == AccessFormat::Ace12 ||
             mFormat == AccessFormat::Ace14))
            return where + QStringLiteral(": BigInt needs ACE 16 or later");
        if (column.autoNumber && column.type != ColumnType::Long)
            return where + QStringLiteral(": only Long columns can be autonumbers");
    }
    if (mLayout->fixedAreaLength > 2000)
        return QStringLiteral("table '%1': the fixed-size columns take too much room").arg(mSpec.name);
    return {};
}

int TableWriter::definitionPageCount() const
{
    const qsizetype length = definition(std::vector<quint32>(2 + 2 * mSpec.columns.size(), 0)).size();
    if (length <= kPageSize)
        return 1;
    return 1 + int((length - kPageSize + (kPageSize - 8) - 1) / (kPageSize - 8));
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
    for (const ColumnSpec &column : mSpec.columns)
        mLongValues.push_back(isLong(column.type)
                                  ? std::make_unique<RowPageFiller>(mStore, kLvalOwner)
                                  : nullptr);
}

QString TableWriter::writeRows(const std::vector<Row> &extraRows)
{
    qint64 index = 0;
    for (const Row &row : mSpec.rows) {
        if (QString error = writeRow(row, index++); !error.isEmpty())
            return error;
    }
    for (const Row &row : extraRows) {
        if (QString error = writeRow(row, index++); !error.isEmpty())
            return error;
    }
    for (const Row &row : mSpec.staleRows) {
        QString error;
        const QByteArray encoded = encodeRow(row, QStringLiteral("table '%1' stale row").arg(mSpec.name), &error);
        if (!error.isEmpty())
            return error;
        mStale->add(encoded);
    }
    if (mSpec.generator) {
        Row row;
        for (qint64 i = 0; i < mSpec.generatedRows; ++i) {
            row.assign(mSpec.columns.size(), Value{});
            mSpec.generator(i, row);
            if (QString error = writeRow(row, index++); !error.isEmpty())
                return error;
        }
    }
    return {};
}

QString TableWriter::writeRow(const Row &row, qint64 index)
{
    const QString where = QStringLiteral("table '%1' row %2").arg(mSpec.name).arg(index + 1);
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
    if (listed(mSpec.overflowRows)) {
        // The data lives elsewhere, marked 0x8000; the row's own place holds
        // only the target's page/row pointer, marked 0x4000.
        const quint32 target = mOverflowTargets->add(row);
        mOverflowTargets->setRowFlags(target, 0x8000);
        QByteArray pointer(4, '\0');
        bytes::put32(pointer.data(), target);
        mData->setRowFlags(mData->add(pointer), 0x4000);
    } else {
        const quint32 at = mData->add(row);
        if (listed(mSpec.deletedRows)) {
            mData->setRowFlags(at, 0xC000);
            return;
        }
    }
    ++mRowCount;
}

QByteArray TableWriter::encodeRow(const Row &row, const QString &where, QString *rowError)
{
    const auto &columns = mSpec.columns;
    if (row.size() != columns.size()) {
        *rowError = where + QStringLiteral(": %1 values for %2 columns").arg(row.size()).arg(columns.size());
        return {};
    }
    const int n = int(columns.size());
    QByteArray fixedArea(mLayout->fixedAreaLength, '\0');
    QByteArray nullMask((n + 7) / 8, '\0');
    std::vector<QByteArray> variable(mLayout->varColumns.size());
    for (int c = 0; c < n; ++c) {
        const Value &value = row[size_t(c)];
        const ColumnSpec &column = columns[size_t(c)];
        const auto &layout = mLayout->columns[size_t(c)];
        QString error;
        bool present = !std::holds_alternative<std::monostate>(value);
        if (column.type == ColumnType::Boolean) {
            const bool *flag = std::get_if<bool>(&value);
            if (present && !flag)
                error = QStringLiteral("expected a Boolean value");
            present = flag && *flag;
        } else if (present && isFixed(column.type)) {
            const QByteArray data = encodeFixed(column, value, &error);
            std::memcpy(fixedArea.data() + layout.fixedOffset, data.constData(), size_t(data.size()));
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
    QByteArray out;
    bytes::append16(out, quint16(n));
    out += fixedArea;
    std::vector<quint16> offsets;
    for (const QByteArray &data : variable) {
        offsets.push_back(quint16(out.size()));
        out += data;
    }
    if (!variable.empty()) {
        bytes::append16(out, quint16(out.size()));
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
            bytes::append16(out, *it);
        bytes::append16(out, quint16(variable.size()));
    }
    out += nullMask;
    if (out.size() > kMaxRowLength) {
        *rowError = where + QStringLiteral(": the row takes %1 bytes, more than a page holds").arg(out.size());
        return {};
    }
    return out;
}

QByteArray TableWriter::encodeFixed(const ColumnSpec &column, const Value &value,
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
        if (auto v = integer(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
            bytes::put32(p, quint32(*v));
        break;
    case ColumnType::BigInt:
        if (auto v = integer(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()))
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
    const ColumnSpec &column = mSpec.columns[size_t(c)];
    switch (column.type) {
    case ColumnType::Text:
    case ColumnType::Memo: {
        const QString *text = std::get_if<QString>(&value);
        if (!text) {
            *error = QStringLiteral("expected text");
            return {};
        }
        if (column.type == ColumnType::Text && text->size() > column.size) {
            *error = QStringLiteral("text of %1 characters exceeds the size %2").arg(text->size()).arg(column.size);
            return {};
        }
        const QByteArray encoded = encodeJetText(*text, column.compressible);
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
            *error = QStringLiteral("%1 bytes exceed the size %2").arg(data->size()).arg(column.size);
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
        *error = QStringLiteral("%1 is not a variable-length type").arg(QLatin1String(typeName(column.type)));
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
    if (data.size() <= kSingleLongValueMax) {
        bytes::put32(header.data(), length | 0x40000000u);
        bytes::put32(header.data() + 4, pages.add(data));
        return header;
    }
    quint32 next = 0;
    const qsizetype chunks = (data.size() + kChainChunk - 1) / kChainChunk;
    for (qsizetype i = chunks - 1; i >= 0; --i) {
        QByteArray row(4, '\0');
        bytes::put32(row.data(), next);
        row += data.mid(i * kChainChunk, kChainChunk);
        next = pages.add(row);
    }
    bytes::put32(header.data(), length);
    bytes::put32(header.data() + 4, next);
    return header;
}

QByteArray TableWriter::definition(const std::vector<quint32> &maps) const
{
    const auto &columns = mSpec.columns;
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
    for (const ColumnSpec &column : columns)
        def += encodeName(column.name);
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
        return QStringLiteral("table '%1': %2").arg(mSpec.name, error);
    const QByteArray def = definition(pointers);
    // Page 1 holds the first PS bytes, each continuation page 8 header bytes
    // and the next PS - 8.
    qsizetype at = 0;
    for (size_t i = 0; i < mDefinitionPages.size(); ++i) {
        char *page = mStore.page(mDefinitionPages[i]);
        const int header = i == 0 ? 0 : 8;
        const qsizetype take = std::min<qsizetype>(def.size() - at, kPageSize - header);
        std::memcpy(page + header, def.constData() + at, size_t(take));
        at += take;
        page[0] = 0x02;
        page[1] = 0x01;
        const bool last = i + 1 == mDefinitionPages.size();
        bytes::put16(page + 2, last ? quint16(std::max<qsizetype>(0, kPageSize - (header + take) - 8)) : 0);
        bytes::put32(page + 4, last ? 0 : mDefinitionPages[i + 1]);
    }
    if (at != def.size())
        return QStringLiteral("table '%1': the definition outgrew its pages").arg(mSpec.name);
    return {};
}

} // namespace quarrow
