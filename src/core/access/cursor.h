#pragma once

#include "accesserror.h"
#include "longvalue.h"
#include "rowscanner.h"
#include "tabledef.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace quarrow {

class Database;

// A read-only, forward cursor over the rows of one table, as a provider's
// record set: end test, move to the next row, field count, names, values.
// It starts on the first row (or at the end for an empty table).
//
// Made for scanning: a row is cracked once, and a value's text form is built
// only when asked for, into a buffer the cursor reuses. Not thread-safe; it
// must not outlive its Database.
class Cursor
{
public:
    // Used by Database; callers get cursors from Database::openRecordset.
    // A failure to read the first row is kept, not thrown (see
    // firstRowFailure()).
    Cursor(const Database &database, TableDef def, QString tableName);

    // The failure met while reading the first row, if any; the cursor is
    // then on no row, and moveNext() goes on with the rows after it.
    const std::optional<AccessError> &firstRowFailure() const { return mFirstRowFailure; }

    const QString &tableName() const { return mTableName; }
    // The database whose file holds the rows.
    const Database &database() const { return mDatabase; }

    bool eof() const { return mEof; }
    // False at the end and on a row whose reading failed.
    bool hasRow() const { return !mEof && !mSlices.empty(); }
    // Moves to the next live row. Throws a Damaged AccessError for a row
    // that cannot be read (the cursor is then past it), and a RuntimeError
    // when already at the end.
    void moveNext();

    int fieldCount() const { return int(mDef.columns.size()); }
    const QString &fieldName(int field) const { return mDef.columns.at(size_t(field)).name; }
    // The stored type of `field` (a calculated field: the type of its result).
    JetType fieldType(int field) const { return mDef.columns.at(size_t(field)).type; }
    // The column's definition, for callers that need more than the type.
    const Column &column(int field) const { return mDef.columns.at(size_t(field)); }

    // Whether the value of `field` in the current row is Null.
    bool isNull(int field) const;
    // The text form of the value of `field` (empty for Null). The view stays
    // valid until the next call to text(), value() or moveNext(). Throws a
    // Damaged AccessError for a value that cannot be read.
    QStringView text(int field);
    // Null, or the value's text form (an owned copy).
    std::optional<QString> value(int field);
    // The stored bytes of `field` into `out` (long values reassembled); for
    // Binary and OLE columns these are the raw data. False for Null.
    bool bytes(int field, std::vector<uint8_t> &out);

private:
    void readRow();
    void requireRow() const;
    void appendValue(const Column &column, const uint8_t *data, size_t length, QString &out);
    void appendCalculated(const Column &column, const uint8_t *data, size_t length, QString &out);
    void appendComplex(const Column &column, const uint8_t *data, size_t length, QString &out);
    [[noreturn]] void cutShort(const Column &column) const;

    const Database &mDatabase;
    TableDef mDef;
    QString mTableName;
    QString mWhat;
    RowScanner mScanner;
    LongValueReader mLongValues;
    bool mJet3;
    bool mEof = false;
    std::vector<uint8_t> mRow; // a copy of a moved row
    // The current row: in the page mScanner holds, or in mRow.
    const uint8_t *mRowData = nullptr;
    size_t mRowLength = 0;
    std::vector<FieldSlice> mSlices;
    std::vector<uint8_t> mLongValue;
    QString mText;
    std::optional<AccessError> mFirstRowFailure;
};

} // namespace quarrow
