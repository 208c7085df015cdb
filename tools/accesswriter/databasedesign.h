#pragma once

// The description of an Access database to write: tables with typed columns
// and rows, saved queries, VBA modules, forms, reports, macros and linked
// tables, and file options. Plain value types; build one in code or read it
// from JSON (designjson.h), then hand it to writeDatabase() (accesswriter.h).

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quarrow {

// Jet3 = Access 97 (2 KB pages, single-byte text, no VBA project written).
enum class AccessFormat { Jet4, Ace12, Ace14, Ace16, Ace17, Jet3 };

enum class ColumnType {
    Boolean,  // Yes/No: lives in the null mask, never NULL (a NULL is written as No)
    Byte,     // 0..255
    Integer,  // 16-bit
    Long,     // 32-bit
    Currency, // Currency value
    Single,
    Double,
    DateTime, // DateTimeValue
    Binary,   // up to 255 bytes
    Text,     // up to 255 characters
    Memo,     // long text
    Ole,      // long binary
    Guid,
    Decimal,          // DecimalValue, with the column's precision and scale
    BigInt,           // ACE 16 and later only
    Attachment,       // ACE only: AttachmentList (a complex column with its hidden flat table)
    AccessObjectsData // MSysAccessObjects.Data: a fixed 3992-byte block (type 0x11), QByteArray
};

// Currency: a signed count of ten-thousandths (12.5 = 125000).
struct CurrencyValue
{
    qint64 tenThousandths = 0;
    bool operator==(const CurrencyValue &) const = default;
};

// Date/Time as Access stores it: days since 1899-12-30, the fraction being
// the time of day (also for days before 1899-12-30, see accessDate()).
struct DateTimeValue
{
    double days = 0;
    bool operator==(const DateTimeValue &) const = default;
};

// Decimal written as text ("-1110.554"); the writer scales it to the
// column's scale and refuses more fractional digits than the scale allows.
struct DecimalValue
{
    QString text{};
    bool operator==(const DecimalValue &) const = default;
};

// One file in an attachment field. `compressed` stores the data deflated,
// as Access does for most file types.
struct Attachment
{
    QString name{};
    QString type{}; // file extension, e.g. "txt"
    QByteArray data{};
    bool compressed = false;
    bool operator==(const Attachment &) const = default;
};
using AttachmentList = std::vector<Attachment>;

// One cell. std::monostate is NULL. Which alternative a column accepts:
// Boolean bool; Byte/Integer/Long/BigInt qint64; Single/Double double;
// Currency CurrencyValue; DateTime DateTimeValue; Text/Memo QString;
// Binary/Ole QByteArray; Guid QUuid; Decimal DecimalValue; Attachment
// AttachmentList (NULL = no files).
using Value = std::variant<std::monostate, bool, qint64, double, QString, QByteArray, QUuid,
                           CurrencyValue, DateTimeValue, DecimalValue, AttachmentList>;
using Row = std::vector<Value>;

// The Access day number of a calendar date and time of day. Before
// 1899-12-30 the integer part counts back and the time still adds in the
// negative direction (1899-12-29 06:00 is -1.25), as Access does.
DateTimeValue accessDate(QDate date, int hour = 0, int minute = 0, int second = 0);

struct ColumnDesign
{
    QString name{};
    ColumnType type = ColumnType::Text;
    int size = 255;           // Text: characters (1..255); Binary: bytes (1..255)
    int precision = 18;       // Decimal
    int scale = 0;            // Decimal
    bool autoNumber = false;  // Long only; values are still taken from the rows
    bool compressible = true; // Text/Memo: store compressed Unicode when it is shorter
    bool variableLength =
        false; // a fixed-size type kept in the variable area (MSysAccessObjects.ID)
};

// A column of the given name and type; `size` counts characters of Text and
// bytes of Binary.
inline ColumnDesign column(const QString &name, ColumnType type, int size = 255)
{
    ColumnDesign c;
    c.name = name;
    c.type = type;
    c.size = size;
    return c;
}
inline ColumnDesign column(const char *name, ColumnType type, int size = 255)
{
    return column(QString::fromUtf8(name), type, size);
}

// Rows come from `rows`, or, for large tables, from `generator`, called with
// each index 0..generatedRows-1 and a row to fill (already sized to the
// column count and reset to NULL).
struct TableDesign
{
    QString name{};
    std::vector<ColumnDesign> columns{};
    std::vector<Row> rows{};
    qint64 generatedRows = 0;
    std::function<void(qint64 index, Row &row)> generator{};
    // Row states a reader must cope with; indices count the rows written
    // (rows, then generated rows), from 0.
    std::vector<qint64> deletedRows{}; // written, then marked deleted: not part of the table
    std::vector<qint64>
        overflowRows{};             // on another page behind a pointer row (flag 0x4000 / 0x8000)
    std::vector<Row> staleRows{};   // on a page owned by the table but absent from its
                                    // usage map, as freed pages keep them: not part of the table
    bool hidden = false;            // MSysObjects Flags 0x8
    bool accessSystem = false;      // MSysObjects Flags 0x2 (an Access system table)
    std::optional<quint32> flags{}; // overrides the two above
};

struct QueryParameter
{
    QString name{};
    QString type = QStringLiteral("Text"); // Text, Long, Short, Byte, Bit, Currency,
                                           // IEEESingle, IEEEDouble, DateTime, Binary,
                                           // LongBinary, Guid, Value
    int size = 255;                        // Text only
};

struct QueryTable
{
    QString name{}; // table or query; empty with `expression` for a derived table
    QString alias{};
    QString expression{};
};

struct QueryJoin
{
    enum Kind { Inner = 1, Left = 2, Right = 3 } kind = Inner;
    QString left{};
    QString right{};
    QString on{};
};

struct QueryColumn
{
    QString expression{};
    QString alias{};
    QString target{}; // update: the field set; append: the target column
    int flag = 0;     // crosstab: 0 value, 1 column heading, 2 row heading
};

struct QueryOrder
{
    QString expression{};
    bool descending = false;
};

// A saved query, stored as MSysQueries rows. Which fields matter depends on
// the kind: union uses `unionParts` (the SQL of each half) and `unionAll`;
// DDL and pass-through use `sql` (and `connect` for pass-through);
// make-table and append use `target` (and optional `targetDatabase`);
// crosstab marks its columns and group-by items with their flags.
struct QueryDesign
{
    enum class Kind {
        Select,
        MakeTable,
        Append,
        Update,
        Delete,
        Crosstab,
        Ddl,
        PassThrough,
        Union
    };

    QString name{};
    Kind kind = Kind::Select;
    bool hidden = false;
    QString distinct{}; // "", "DISTINCT" or "DISTINCTROW"
    QString top{};      // "" or the TOP value
    bool topPercent = false;
    bool selectAll = false; // output all fields (*)
    bool ownerAccess = false; // WITH OWNERACCESS OPTION
    std::vector<QueryParameter> parameters{};
    std::vector<QueryTable> tables{};
    std::vector<QueryJoin> joins{};
    std::vector<QueryColumn> columns{};
    QString where{};
    std::vector<QueryColumn> groupBy{}; // expression + crosstab flag
    QString having{};
    std::vector<QueryOrder> orderBy{};
    QString target{};
    QString targetDatabase{};
    // The database the FROM clause reads ("IN 'path'"); an empty path, as
    // Access stores it for some queries, is the file itself. None: no row.
    std::optional<QString> sourceDatabase{};
    QString sql{};
    QString connect{};
    QStringList unionParts{};
    bool unionAll = false;
};

struct ModuleDesign
{
    enum class Kind { Standard, Class, Form, Report } kind = Kind::Standard;
    QString name{}; // for Form/Report modules: the form or report name (Form_ is added)
    QString code{}; // the visible source; the hidden Attribute header is added
};

// Catalog-only objects: forms, reports, macros. A form or report with
// `moduleCode` also gets a document module in the VBA project.
struct DocumentDesign
{
    enum class Kind { Form, Report, Macro } kind = Kind::Form;
    QString name{};
    std::optional<QString> moduleCode{};
};

struct LinkedTableDesign
{
    QString name{};
    QString foreignName{};
    QString database{}; // Jet and ISAM links: path of the other file (Type 6)
    // The connect string: "ODBC;DSN=..." makes an ODBC link (Type 4, no
    // Database); others (";DATABASE=...", "Excel 8.0;...") are kept on a
    // Type 6 link. Empty: none stored.
    QString connect{};
};

// A relationship between two tables: one MSysRelationships row per column
// pair and a catalog row (Type 8) in the Relationships container.
struct RelationshipDesign
{
    QString name{};  // e.g. "CustomersOrders"
    QString table{}; // the table holding the foreign key
    QStringList columns{};
    QString referencedTable{}; // the table holding the primary key
    QStringList referencedColumns{};
    qint32 flags = 0; // grbit: 0x100 cascade updates, 0x1000 cascade deletes, 0x2 no integrity
};

struct DatabaseDesign
{
    AccessFormat format = AccessFormat::Jet4;
    quint16 codePage = 1252;
    DateTimeValue created = {45000.5};
    QString password{};      // Jet 3/4 only: the database password in the header
    quint32 encodingKey = 0; // Jet 3/4 only: non-zero = RC4 page encoding with this key
    QString projectName = QStringLiteral("Database");
    // Jet 4 only: keep the VBA project as the Access 2000 format does, as a
    // compound file split over MSysAccessObjects rows, instead of in
    // MSysAccessStorage (the 2002-2003 format).
    bool access2000Vba = false;
    std::vector<TableDesign> tables{};
    std::vector<QueryDesign> queries{};
    std::vector<ModuleDesign> modules{};
    std::vector<DocumentDesign> documents{};
    std::vector<LinkedTableDesign> linkedTables{};
    std::vector<RelationshipDesign> relationships{};
};

// A database of the given format holding one table.
inline DatabaseDesign oneTable(AccessFormat format, TableDesign table)
{
    DatabaseDesign design;
    design.format = format;
    design.tables.push_back(std::move(table));
    return design;
}

} // namespace quarrow
