#include "cursor.h"

#include "accesserror.h"
#include "bytes.h"
#include "database.h"
#include "pagefile.h"
#include "valuetext.h"

#include <algorithm>

namespace quarrow {

namespace {

// The stored size each fixed-size type needs.
size_t neededSize(JetType type)
{
    switch (type) {
    case JetType::Byte: return 1;
    case JetType::Integer: return 2;
    case JetType::Long:
    case JetType::Single:
    case JetType::Complex: return 4;
    case JetType::Currency:
    case JetType::Double:
    case JetType::DateTime:
    case JetType::BigInt: return 8;
    case JetType::Guid: return 16;
    case JetType::Numeric: return 17;
    default: return 0;
    }
}

} // namespace

Cursor::Cursor(const Database &database, TableDef def, QString tableName)
    : mDatabase(database),
      mDef(std::move(def)),
      mTableName(std::move(tableName)),
      mWhat(QStringLiteral("table \"%1\"").arg(mTableName)),
      mScanner(database.file(), database.isJet3(), mDef, mWhat),
      mLongValues(database.file(), database.isJet3()),
      mJet3(database.isJet3())
{
    try {
        readRow();
    } catch (const AccessError &error) {
        if (error.kind() != AccessError::Kind::Damaged)
            throw;
        mFirstRowFailure = error;
    }
}

void Cursor::moveNext()
{
    if (mEof)
        throw RuntimeError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted "
                                          "(table \"%1\" of \"%2\").").arg(mTableName, mDatabase.path()));
    readRow();
}

void Cursor::readRow()
{
    mSlices.clear();
    if (!mScanner.next(mRowData, mRowLength, mRow)) {
        mEof = true;
        return;
    }
    if (!crackRow(mDef, mJet3, mRowData, mRowLength, mSlices)) {
        mSlices.clear();
        throw AccessError::damaged(mDatabase.path(),
                                   QStringLiteral("row %1 on page %2 of %3 is broken (its values do not fit in it)")
                                       .arg(mScanner.lastRow()).arg(mScanner.lastPage()).arg(mWhat));
    }
}

void Cursor::requireRow() const
{
    if (mEof || mSlices.empty())
        throw RuntimeError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted "
                                          "(table \"%1\" of \"%2\").").arg(mTableName, mDatabase.path()));
}

bool Cursor::isNull(int field) const
{
    requireRow();
    return mSlices.at(size_t(field)).isNull;
}

QStringView Cursor::text(int field)
{
    requireRow();
    const FieldSlice &slice = mSlices.at(size_t(field));
    mText.resize(0);
    if (slice.isNull)
        return mText;
    const Column &column = mDef.columns[size_t(field)];
    if (column.type == JetType::Boolean && !column.isCalculated()) {
        mText += slice.flag ? QLatin1String("True") : QLatin1String("False");
        return mText;
    }
    const uint8_t *data = mRowData + slice.offset;
    if (column.isCalculated())
        appendCalculated(column, data, slice.length, mText);
    else
        appendValue(column, data, slice.length, mText);
    return mText;
}

std::optional<QString> Cursor::value(int field)
{
    if (isNull(field))
        return std::nullopt;
    return text(field).toString();
}

bool Cursor::bytes(int field, std::vector<uint8_t> &out)
{
    requireRow();
    const FieldSlice &slice = mSlices.at(size_t(field));
    out.clear();
    if (slice.isNull)
        return false;
    const Column &column = mDef.columns[size_t(field)];
    const uint8_t *data = mRowData + slice.offset;
    if (column.isLongValue())
        mLongValues.read(data, slice.length, column.name, mWhat, out);
    else
        out.assign(data, data + slice.length);
    return true;
}

void Cursor::cutShort(const Column &column) const
{
    throw AccessError::damaged(mDatabase.path(), QStringLiteral("a value of column \"%1\" of %2 is cut short")
                                                     .arg(column.name, mWhat));
}

void Cursor::appendValue(const Column &column, const uint8_t *data, size_t length, QString &out)
{
    if (length < neededSize(column.type))
        cutShort(column);
    switch (column.type) {
    case JetType::Boolean:
        out += length > 0 && data[0] ? QLatin1String("True") : QLatin1String("False");
        return;
    case JetType::Byte: appendInteger(data[0], out); return;
    case JetType::Integer: appendInteger(int16_t(readU16(data)), out); return;
    case JetType::Long: appendInteger(int32_t(readU32(data)), out); return;
    case JetType::BigInt: appendInteger(int64_t(readU64(data)), out); return;
    case JetType::Currency: {
        const int64_t value = int64_t(readU64(data));
        const unsigned __int128 magnitude =
            value < 0 ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
        appendScaled(value < 0, magnitude, 4, out);
        return;
    }
    case JetType::Single: appendSingle(readFloat(data), out); return;
    case JetType::Double: appendDouble(readDouble(data), out); return;
    case JetType::DateTime: appendDateTime(readDouble(data), out); return;
    case JetType::Guid: appendGuid(data, out); return;
    case JetType::Numeric: appendDecimal(data, column.scale, out); return;
    case JetType::Text: mDatabase.codec().append(data, length, out); return;
    case JetType::Memo:
        mLongValues.read(data, length, column.name, mWhat, mLongValue);
        mDatabase.codec().append(mLongValue.data(), mLongValue.size(), out);
        return;
    case JetType::Ole:
        mLongValues.read(data, length, column.name, mWhat, mLongValue);
        appendBytesAsText(mLongValue.data(), mLongValue.size(), out);
        return;
    case JetType::ExtDateTime:
        if (!appendExtendedDateTime(data, length, out))
            throw AccessError::damaged(mDatabase.path(), QStringLiteral("a value of column \"%1\" of %2 is not a date")
                                                             .arg(column.name, mWhat));
        return;
    case JetType::Complex: appendComplex(column, data, length, out); return;
    default: appendBytesAsText(data, length, out); return;
    }
}

void Cursor::appendCalculated(const Column &column, const uint8_t *data, size_t length, QString &out)
{
    // A text result without a declared length is kept as a long value whose
    // bytes are the wrapped result.
    if (column.type == JetType::Memo || (column.type == JetType::Text && column.length == 0)) {
        mLongValues.read(data, length, column.name, mWhat, mLongValue);
        data = mLongValue.data();
        length = mLongValue.size();
    }
    // The stored result is wrapped: 16 bytes, the data length, the data.
    if (length < 20)
        cutShort(column);
    const size_t dataLength = std::min<size_t>(readU32(data + 16), length - 20);
    const uint8_t *value = data + 20;
    // The result's own type (from the table's properties) decides; the
    // descriptor's type and the data length stand in when it is unknown.
    JetType type = column.resultType ? JetType(column.resultType) : column.type;
    if (!column.resultType) {
        if (dataLength == 16 && type != JetType::Guid)
            type = JetType::Numeric;
        else if (dataLength == 1)
            type = JetType::Boolean;
        else if (type == JetType::Numeric && dataLength == 4)
            type = JetType::Single;
        else if (type == JetType::Numeric && dataLength == 8)
            type = JetType::Double;
    }
    switch (type) {
    case JetType::Text:
    case JetType::Memo:
        mDatabase.codec().append(value, dataLength, out);
        return;
    case JetType::Boolean:
        out += dataLength > 0 && value[0] ? QLatin1String("True") : QLatin1String("False");
        return;
    case JetType::Numeric: {
        // Decimal results are a Windows DECIMAL: reserved u16, scale, sign,
        // high 32 bits, low 64 bits.
        if (dataLength < 16)
            cutShort(column);
        const unsigned __int128 magnitude =
            (static_cast<unsigned __int128>(readU32(value + 4)) << 64) | readU64(value + 8);
        appendScaled(value[3] & 0x80, magnitude, value[2], out);
        return;
    }
    default: {
        Column result = column;
        result.type = type;
        appendValue(result, value, dataLength, out);
        return;
    }
    }
}

void Cursor::appendComplex(const Column &column, const uint8_t *data, size_t length, QString &out)
{
    const auto &values = mDatabase.complexValues(column.complexId);
    const auto found = values.find(int32_t(readU32(data)));
    if (found != values.end())
        out += found->second;
}

} // namespace quarrow
