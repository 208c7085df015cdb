#include "tableloader.h"

#include "access/cursor.h"
#include "resultvalues.h"
#include "sqlitesession.h"

#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace quarrow {

namespace {

// Binds a stored number from its bytes (little-endian), without its text form.
void bindStored(sqlite3_stmt *stmt, int slot, JetType type, Cursor &cursor, int field, std::vector<uint8_t> &bytes)
{
    static const size_t sizes[] = {0, 0, 1, 2, 4, 8, 4, 8};
    const size_t size = sizes[size_t(type)];
    if (!cursor.bytes(field, bytes) || bytes.size() < size) {
        sqlite3_bind_null(stmt, slot);
        return;
    }
    switch (type) {
    case JetType::Byte:
        sqlite3_bind_int(stmt, slot, bytes[0]);
        return;
    case JetType::Integer: {
        int16_t v;
        std::memcpy(&v, bytes.data(), 2);
        sqlite3_bind_int(stmt, slot, v);
        return;
    }
    case JetType::Long: {
        int32_t v;
        std::memcpy(&v, bytes.data(), 4);
        sqlite3_bind_int(stmt, slot, v);
        return;
    }
    case JetType::Currency: {
        int64_t v;
        std::memcpy(&v, bytes.data(), 8);
        sqlite3_bind_double(stmt, slot, double(v) / 10000.0);
        return;
    }
    case JetType::Single: {
        float v;
        std::memcpy(&v, bytes.data(), 4);
        sqlite3_bind_double(stmt, slot, double(v));
        return;
    }
    default: {
        double v;
        std::memcpy(&v, bytes.data(), 8);
        sqlite3_bind_double(stmt, slot, v);
    }
    }
}

// Binds the value of the cursor's field as the loaded table holds it:
// numbers, dates and Yes/No as numbers, everything else as its text.
void bindField(sqlite3_stmt *stmt, int slot, Cursor &cursor, int field, std::vector<uint8_t> &bytes)
{
    if (cursor.isNull(field)) {
        sqlite3_bind_null(stmt, slot);
        return;
    }
    // A calculated field's bytes hold more than its value: its text stands in.
    switch (cursor.column(field).isCalculated() ? JetType::Text : cursor.fieldType(field)) {
    case JetType::Boolean:
        sqlite3_bind_int(stmt, slot, cursor.text(field) == QLatin1String("True") ? -1 : 0);
        break;
    case JetType::Byte:
    case JetType::Integer:
    case JetType::Long:
    case JetType::Currency:
    case JetType::Single:
    case JetType::Double:
        bindStored(stmt, slot, cursor.fieldType(field), cursor, field, bytes);
        break;
    case JetType::BigInt:
        sqlite3_bind_int64(stmt, slot, cursor.text(field).toLongLong());
        break;
    case JetType::Numeric:
        sqlite3_bind_double(stmt, slot, cursor.text(field).toDouble());
        break;
    case JetType::DateTime: {
        double days = 0;
        if (cursor.bytes(field, bytes) && bytes.size() >= 8)
            std::memcpy(&days, bytes.data(), 8);
        sqlite3_bind_double(stmt, slot, days);
        break;
    }
    default: {
        const QByteArray text = cursor.text(field).toUtf8();
        sqlite3_bind_text(stmt, slot, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

// Binds a multi-valued or attachment field's key to its values, or Null.
void bindComplexKey(sqlite3_stmt *stmt, int slot, Cursor &cursor, int field, std::vector<uint8_t> &bytes)
{
    int32_t key = 0;
    if (!cursor.isNull(field) && cursor.bytes(field, bytes) && bytes.size() >= 4) {
        std::memcpy(&key, bytes.data(), 4);
        sqlite3_bind_int(stmt, slot, key);
    } else {
        sqlite3_bind_null(stmt, slot);
    }
}

} // namespace

QString complexKeyColumn(const QString &field)
{
    return QStringLiteral("~key ") + field;
}

QuerySource loadTable(SqliteSession &session, Cursor &cursor, const QString &name,
                      const std::function<bool(const QString &field)> &wanted)
{
    QuerySource s;
    s.name = name;
    s.table = true;
    s.holder = &cursor.database();
    std::vector<int> loaded;
    for (int i = 0; i < cursor.fieldCount(); ++i) {
        if (wanted(cursor.fieldName(i)))
            loaded.push_back(i);
    }
    QStringList columns;
    if (loaded.empty())
        columns << QStringLiteral("\"~no field\""); // rows still count
    for (const int i : loaded) {
        s.columns << cursor.fieldName(i);
        const char *type = declaredType(cursor.fieldType(i));
        columns << quotedName(cursor.fieldName(i)) + QLatin1Char(' ') + QLatin1String(type);
        // A calculated field's text stands in for its value.
        if (std::strncmp(type, "TEXT", 4) != 0 && !cursor.column(i).isCalculated())
            s.numericColumns.insert(cursor.fieldName(i).toLower());
    }
    // A multi-valued or attachment field also keeps its key to its values,
    // in a column that no query names.
    std::vector<int> complexFields;
    for (const int i : loaded) {
        if (cursor.fieldType(i) != JetType::Complex)
            continue;
        complexFields.push_back(i);
        s.complexColumns[cursor.fieldName(i).toLower()] = cursor.column(i).complexId;
        columns << quotedName(complexKeyColumn(cursor.fieldName(i))) + QStringLiteral(" INTEGER");
    }
    const int firstKeySlot = int(columns.size() - qsizetype(complexFields.size())) + 1;
    // One transaction: a table that fails part way leaves nothing behind.
    SqliteSession::Transaction transaction(session);
    session.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(name), columns.join(QStringLiteral(", "))));
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const SqliteStatement insert =
        session.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quotedName(name), marks.join(QLatin1Char(','))));
    std::vector<uint8_t> bytes;
    qint64 count = 0;
    for (uint64_t read = 0; !cursor.eof(); cursor.moveNext(), ++read) {
        // Reading pages of rows that are not there costs SQLite nothing, so
        // its own checks would not come.
        if (read % 256 == 255)
            session.checkInterruption();
        if (!cursor.hasRow())
            continue;
        ++count;
        for (size_t k = 0; k < loaded.size(); ++k)
            bindField(insert.handle(), int(k) + 1, cursor, loaded[k], bytes);
        for (size_t k = 0; k < complexFields.size(); ++k)
            bindComplexKey(insert.handle(), firstKeySlot + int(k), cursor, complexFields[k], bytes);
        if (sqlite3_step(insert.handle()) != SQLITE_DONE)
            session.failWithLastError();
        sqlite3_reset(insert.handle());
    }
    transaction.commit();
    session.recordRowCount(name, count);
    return s;
}

} // namespace quarrow
