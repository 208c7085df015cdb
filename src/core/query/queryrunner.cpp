#include "queryrunner.h"

#include "access/cursor.h"
#include "access/database.h"
#include "access/valuetext.h"
#include "fromclause.h"
#include "jetfunctions.h"

#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

namespace quarrow {

namespace {

constexpr int kMaxDepth = 16;
// An output column made for one pivot value of a crosstab; its Name2 holds
// the SQLite condition that picks the value's rows.
constexpr int kPivotCell = 1006;

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString unbracketed(const QString &name)
{
    return name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')) ? name.mid(1, name.size() - 2) : name;
}

const char *declaredType(JetType type)
{
    switch (type) {
    case JetType::Boolean:
        return "BOOLEAN";
    case JetType::Byte:
    case JetType::Integer:
    case JetType::Long:
    case JetType::BigInt:
        return "INTEGER";
    case JetType::Currency:
        return "CURRENCY";
    case JetType::Single:
        return "SINGLE";
    case JetType::Double:
    case JetType::Numeric:
        return "DOUBLE";
    case JetType::DateTime:
        return "DATETIME";
    default:
        return "TEXT COLLATE JET";
    }
}

struct Statement
{
    sqlite3_stmt *handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// Rolls back the open transaction when left by an exception.
struct RollbackUnlessCommitted
{
    sqlite3 *db;
    ~RollbackUnlessCommitted()
    {
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
};

// The hidden column of a loaded table that holds a multi-valued or
// attachment field's key to its values ("~" cannot start an Access name).
QString complexKey(const QString &field)
{
    return QStringLiteral("~key ") + field;
}

// Table.Field.Part or Field.Part: a part of a multi-valued or attachment
// field's values (Value; FileName, FileType, FileData…).
const QRegularExpression &complexPart()
{
    static const QRegularExpression rx(
        QStringLiteral("(?<![\\w.\\]!])(?:(\\[[^\\]]+\\]|[^\\W\\d]\\w*)\\.)?(\\[[^\\]]+\\]|[^\\W\\d]\\w*)\\.(\\[[^\\]]+\\]|[^\\W\\d]\\w*)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return rx;
}

// A field reference: "Table.Field", "[Table].[Field]", "[Field]" or "Field".
const QRegularExpression &fieldReference()
{
    static const QRegularExpression rx(
        QStringLiteral("^(?:(\\[[^\\]]+\\]|\\w+)\\.)?(\\[[^\\]]+\\]|\\w+)$"), QRegularExpression::UseUnicodePropertiesOption);
    return rx;
}

const QRegularExpression &aggregateOfField()
{
    static const QRegularExpression rx(
        QStringLiteral("^(Sum|Avg|Min|Max|Count|First|Last|StDev|StDevP|Var|VarP)\\(((?:(?:\\[[^\\]]+\\]|\\w+)\\.)?(\\[[^\\]]+\\]|\\w+))\\)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return rx;
}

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

// What a result column's declared type says its numbers are.
JetType declaredJetType(const char *decl)
{
    const QLatin1String type(decl ? decl : "");
    if (type == QLatin1String("DATETIME"))
        return JetType::DateTime;
    if (type == QLatin1String("BOOLEAN"))
        return JetType::Boolean;
    if (type == QLatin1String("CURRENCY"))
        return JetType::Currency;
    if (type == QLatin1String("SINGLE"))
        return JetType::Single;
    return JetType::Double;
}

// The Jet type a column was declared with in the copy: nullopt for none.
std::optional<JetType> copiedType(const char *decl)
{
    const QLatin1String type(decl ? decl : "");
    if (type.startsWith(QLatin1String("TEXT")))
        return JetType::Text;
    if (type == QLatin1String("INTEGER"))
        return JetType::Long;
    if (type == QLatin1String("DOUBLE"))
        return JetType::Double;
    if (type.isEmpty())
        return std::nullopt;
    return declaredJetType(decl);
}

// The type whose text form a value takes: its column's for a number, the
// storage's otherwise.
JetType valueType(sqlite3_stmt *stmt, int i, JetType declared)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return declared == JetType::Double ? JetType::BigInt : declared;
    case SQLITE_FLOAT:
        return declared;
    default:
        return JetType::Text;
    }
}

void appendValue(sqlite3_stmt *stmt, int i, JetType type, QString &out)
{
    switch (type) {
    case JetType::DateTime:
        appendDateTime(sqlite3_column_double(stmt, i), out);
        break;
    case JetType::Boolean:
        out += sqlite3_column_double(stmt, i) != 0 ? QLatin1String("True") : QLatin1String("False");
        break;
    case JetType::Currency: {
        const long long scaled = std::llround(sqlite3_column_double(stmt, i) * 10000.0);
        appendScaled(scaled < 0, (unsigned __int128)(scaled < 0 ? -scaled : scaled), 4, out);
        break;
    }
    case JetType::Single:
        appendSingle(float(sqlite3_column_double(stmt, i)), out);
        break;
    case JetType::BigInt:
        appendInteger(sqlite3_column_int64(stmt, i), out);
        break;
    case JetType::Double:
        appendDouble(sqlite3_column_double(stmt, i), out);
        break;
    default:
        out += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    }
}

// " COLLATE JET" for a grouping or sorting key, unless the key is a field
// that holds numbers only: the sorter compares those faster without it.
template <class Source>
QString textCollation(const QString &expression, const std::vector<std::pair<QString, const Source *>> &sources)
{
    static const QString collate = QStringLiteral(" COLLATE JET");
    const auto m = fieldReference().match(expression.trimmed());
    if (!m.hasMatch())
        return collate;
    const QString qualifier = unbracketed(m.captured(1)).toLower();
    const QString field = unbracketed(m.captured(2)).toLower();
    int numeric = 0;
    int holding = 0;
    for (const auto &[used, src] : sources) {
        if (!qualifier.isEmpty() && used.toLower() != qualifier)
            continue;
        if (!src->columns.contains(field, Qt::CaseInsensitive))
            continue;
        ++holding;
        numeric += src->numericColumns.contains(field) ? 1 : 0;
    }
    return holding == 1 && numeric == 1 ? QString() : collate;
}

// The sources (by the name the query uses for them, lowercased) whose
// fields an expression reads: qualified names, and bare names found in one
// source's columns.
QSet<QString> sourcesRead(const QString &expression, const std::vector<std::pair<QString, QStringList>> &sources)
{
    static const QRegularExpression literals(QStringLiteral("\"[^\"]*\"|'[^']*'|#[^#]*#"));
    static const QRegularExpression names(
        QStringLiteral("(\\[[^\\]]+\\]|[^\\W\\d]\\w*)(\\s*\\.\\s*(\\[[^\\]]+\\]|\\w+|\\*))?(\\s*\\()?"),
        QRegularExpression::UseUnicodePropertiesOption);
    QSet<QString> read;
    const QString text = QString(expression).replace(literals, QStringLiteral(" "));
    auto it = names.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (!m.captured(4).isEmpty())
            continue; // a function's name
        const QString first = unbracketed(m.captured(1));
        if (!m.captured(2).isEmpty()) {
            read.insert(first.toLower());
            continue;
        }
        for (const auto &[used, columns] : sources) {
            if (columns.contains(first, Qt::CaseInsensitive)) {
                read.insert(used.toLower());
                break;
            }
        }
    }
    return read;
}

// When a quoted text, a #date# or a [name] starts at `at`: the position of
// its closing character, or -1 when it never closes. Otherwise `at` itself.
qsizetype skipLiteral(const QString &text, qsizetype at)
{
    const QChar c = text[at];
    if (c != QLatin1Char('"') && c != QLatin1Char('\'') && c != QLatin1Char('#') && c != QLatin1Char('['))
        return at;
    return text.indexOf(c == QLatin1Char('[') ? QLatin1Char(']') : c, at + 1);
}

// The names a piece of Access SQL mentions (bracketed or bare, lowercased),
// and whether it selects all fields of a source ("*" or "x.*" as a select
// item, not a multiplication or Count(*)). False when the text cannot be
// read to its end: then anything may be read.
bool collectNames(const QString &text, QSet<QString> &names, bool &star)
{
    enum class Before { Start, Item, Operand, Other } before = Before::Start; // what precedes a "*"
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        const qsizetype literalEnd = skipLiteral(text, i);
        if (literalEnd < 0)
            return false;
        if (literalEnd != i) {
            if (c == QLatin1Char('['))
                names.insert(text.mid(i + 1, literalEnd - i - 1).toLower());
            before = Before::Operand;
            i = literalEnd + 1;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            qsizetype end = i;
            while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == QLatin1Char('_')))
                ++end;
            const QString word = text.mid(i, end - i).toLower();
            static const QSet<QString> itemStarts = {QStringLiteral("select"), QStringLiteral("distinct"),
                                                     QStringLiteral("distinctrow"), QStringLiteral("all"),
                                                     QStringLiteral("percent")};
            // A number may end "TOP n": a "*" after it is an item.
            before = itemStarts.contains(word) || c.isDigit() ? Before::Item : Before::Operand;
            names.insert(word);
            i = end;
        } else {
            if (c == QLatin1Char('*') && (before == Before::Start || before == Before::Item))
                star = true;
            if (c == QLatin1Char('.') || c == QLatin1Char(','))
                before = Before::Item;
            else if (!c.isSpace())
                before = Before::Other;
            ++i;
        }
    }
    return true;
}

// Where each top-level keyword of `words` starts in a SELECT text (outside
// quotes, brackets, dates and parentheses), in text order.
std::vector<std::pair<qsizetype, QString>> topLevelKeywords(const QString &text, const QStringList &words)
{
    std::vector<std::pair<qsizetype, QString>> found;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype literalEnd = skipLiteral(text, i);
        if (literalEnd < 0)
            break;
        if (literalEnd != i) {
            i = literalEnd;
            continue;
        }
        const QChar c = text[i];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (depth != 0 || (i > 0 && (text[i - 1].isLetterOrNumber() || text[i - 1] == QLatin1Char('_'))))
            continue;
        for (const QString &w : words) {
            if (QStringView(text).mid(i, w.size()).compare(w, Qt::CaseInsensitive) != 0)
                continue;
            const qsizetype after = i + w.size();
            if (after < text.size() && (text[after].isLetterOrNumber() || text[after] == QLatin1Char('_')))
                continue;
            found.emplace_back(i, w);
            i = after - 1;
            break;
        }
    }
    return found;
}

// Whether a join keyword (INNER, LEFT, RIGHT, JOIN) starts at `at`.
bool startsJoinWord(const QString &text, qsizetype at)
{
    for (const char *w : {"INNER", "LEFT", "RIGHT", "JOIN"}) {
        const QLatin1String word(w);
        const qsizetype after = at + word.size();
        if (QStringView(text).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0 &&
            (after >= text.size() || !(text[after].isLetterOrNumber() || text[after] == QLatin1Char('_'))))
            return true;
    }
    return false;
}

// Where a join's ON condition that starts at `at` ends: at the next JOIN
// word or the ")" that closes its group, else at the end of the text.
qsizetype joinConditionEnd(const QString &text, qsizetype at)
{
    int level = 0;
    for (qsizetype k = at; k < text.size(); ++k) {
        const qsizetype literalEnd = skipLiteral(text, k);
        if (literalEnd < 0)
            break;
        const QChar d = text[k];
        if (literalEnd != k) {
            k = literalEnd;
        } else if (d == QLatin1Char('(')) {
            ++level;
        } else if (d == QLatin1Char(')')) {
            if (level == 0)
                return k;
            --level;
        } else if (level == 0 && text[k - 1].isSpace() && startsJoinWord(text, k)) {
            return k;
        }
    }
    return text.size();
}

// Splits at top-level commas.
QStringList topLevelItems(const QString &text)
{
    QStringList items;
    qsizetype start = 0;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype literalEnd = skipLiteral(text, i);
        if (literalEnd < 0)
            break;
        const QChar c = text[i];
        if (literalEnd != i) {
            i = literalEnd;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            items << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    items << text.mid(start).trimmed();
    return items;
}

// The standalone names of an expression, for replacing: [Name] or Name,
// neither qualified (a "." or "!" before or after) nor a function's name.
// `replace` gives the new text, or a null string to keep the name.
QString replaceStandaloneNames(const QString &expression, const std::function<QString(const QString &)> &replace)
{
    QString out;
    const qsizetype n = expression.size();
    auto previousChar = [&](qsizetype at) {
        while (at > 0 && expression[at - 1].isSpace())
            --at;
        return at > 0 ? expression[at - 1] : QChar();
    };
    auto nextChar = [&](qsizetype at) {
        while (at < n && expression[at].isSpace())
            ++at;
        return at < n ? expression[at] : QChar();
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = expression[i];
        qsizetype end = -1;
        QString name;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            const qsizetype close = expression.indexOf(c, i + 1);
            const qsizetype stop = close < 0 ? n : close + 1;
            out += QStringView(expression).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == QLatin1Char('[')) {
            end = expression.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                end = n - 1;
            name = expression.mid(i + 1, end - i - 1);
            ++end;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            end = i;
            while (end < n && (expression[end].isLetterOrNumber() || expression[end] == QLatin1Char('_')))
                ++end;
            name = expression.mid(i, end - i);
        } else {
            out += c;
            ++i;
            continue;
        }
        const QChar before = previousChar(i);
        const QChar after = nextChar(end);
        const bool qualified = before == QLatin1Char('.') || before == QLatin1Char('!') || after == QLatin1Char('.') ||
                               after == QLatin1Char('!');
        const bool call = c != QLatin1Char('[') && after == QLatin1Char('(');
        // A bare operator or keyword is not a name, even when a column is called so.
        static const QSet<QString> keywords = {
            QStringLiteral("and"),    QStringLiteral("or"),     QStringLiteral("not"),      QStringLiteral("xor"),
            QStringLiteral("eqv"),    QStringLiteral("imp"),    QStringLiteral("like"),     QStringLiteral("alike"),
            QStringLiteral("is"),     QStringLiteral("null"),   QStringLiteral("between"),  QStringLiteral("in"),
            QStringLiteral("mod"),    QStringLiteral("true"),   QStringLiteral("false"),    QStringLiteral("yes"),
            QStringLiteral("no"),     QStringLiteral("on"),     QStringLiteral("off"),      QStringLiteral("select"),
            QStringLiteral("from"),   QStringLiteral("where"),  QStringLiteral("exists"),   QStringLiteral("distinct"),
            QStringLiteral("as"),     QStringLiteral("any"),    QStringLiteral("all"),      QStringLiteral("some")};
        const bool keyword = c != QLatin1Char('[') && keywords.contains(name.toLower());
        const QString replacement = qualified || call || keyword ? QString() : replace(name);
        out += replacement.isNull() ? QStringView(expression).mid(i, end - i) : QStringView(replacement);
        i = end;
    }
    return out;
}

// An output column's expression with the aliases of the other output
// columns it names replaced by their expressions, as Access resolves them
// ("[Price]*[Qty] AS Total, [Total]*0.2 AS Tax"). A name that is a field of
// a source stays the field, except in the expression its own alias names
// ("Sum([Amount]) AS Amount"): Access calls that circular.
QString withAliasesResolved(const QString &expression, const std::map<QString, QString> &aliases,
                            const QSet<QString> &fields, QStringList &chain)
{
    return replaceStandaloneNames(expression, [&](const QString &name) -> QString {
        const QString key = name.toLower();
        const auto found = aliases.find(key);
        if (found == aliases.end() || (fields.contains(key) && !chain.contains(key)))
            return {};
        if (chain.contains(key))
            throw QueryError(
                QStringLiteral("Circular reference caused by alias '%1' in query definition's SELECT list.").arg(name));
        chain << key;
        const QString resolved = QLatin1Char('(') + withAliasesResolved(found->second, aliases, fields, chain) + QLatin1Char(')');
        chain.removeLast();
        return resolved;
    });
}

// Whether an expression calls an aggregate function outside its subqueries.
bool callsAggregate(const QString &expression)
{
    static const QRegularExpression aggregate(
        QStringLiteral("(?<![\\w.!])(Sum|Avg|Min|Max|Count|First|Last|StDev|StDevP|Var|VarP)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression subquery(QStringLiteral("^\\(\\s*SELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    QString outside; // the expression without literals, names and subqueries
    for (qsizetype i = 0; i < expression.size(); ++i) {
        const qsizetype literalEnd = skipLiteral(expression, i);
        if (literalEnd < 0)
            break;
        if (literalEnd != i) {
            outside += QStringLiteral(" x ");
            i = literalEnd;
            continue;
        }
        if (expression[i] == QLatin1Char('(') && subquery.match(QStringView(expression).mid(i)).hasMatch()) {
            int depth = 0;
            for (; i < expression.size(); ++i) {
                const qsizetype end = skipLiteral(expression, i);
                if (end < 0)
                    return false;
                i = end;
                if (expression[i] == QLatin1Char('('))
                    ++depth;
                else if (expression[i] == QLatin1Char(')') && --depth == 0)
                    break;
            }
            outside += QStringLiteral(" x ");
            continue;
        }
        outside += expression[i];
    }
    return aggregate.match(outside).hasMatch();
}

// Where the group opened at `at` by "(" or "[" closes (brackets nest, for
// Access's "[SELECT [Name] FROM t]. AS x"), or -1.
qsizetype groupEnd(const QString &text, qsizetype at)
{
    const QChar open = text[at];
    const QChar close = open == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char(']');
    int depth = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || (c == QLatin1Char('[') && open != c)) {
            i = skipLiteral(text, i);
            if (i < 0)
                return -1;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// Whether a derived table, "(SELECT" or "[SELECT", starts at `at`.
bool startsDerivedTable(const QString &text, qsizetype at)
{
    static const QRegularExpression start(QStringLiteral("^[(\\[]\\s*SELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    return start.match(QStringView(text).mid(at)).hasMatch();
}

// A derived table's SELECT as stored: bare, in parentheses, or as Access
// 97 to 2003 write it, "[SELECT …]." .
QString derivedTableSelect(const QString &stored)
{
    QString text = stored.trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty() && startsDerivedTable(text, 0) && groupEnd(text, 0) == text.size() - 1)
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

} // namespace

QueryRunner::QueryRunner(const Database &database) : mDatabase(database), mQueries(readSavedQueries(database))
{
    // Memory statistics take a global lock on every allocation; nothing here
    // reads them. (Refused harmlessly once SQLite has started.)
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(configured);
    if (sqlite3_open_v2(":memory:", &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw QueryError(QStringLiteral("The query engine could not start."));
    // A double-quoted name that matches no column must fail, not become text.
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    registerJetFunctions(mDb);
    for (const SavedQuery &q : mQueries) {
        QSet<QString> names;
        bool star = false;
        for (const QueryRow &r : q.rows) {
            if (r.attribute == 5 && !r.name1.isEmpty())
                mReadByQueries.insert(r.name1.toLower());
            if (r.attribute == 3 && (r.flag & 0x01))
                star = true; // "SELECT *"
            for (const QString *text : {&r.name1, &r.name2}) {
                if (!text->isEmpty())
                    names.insert(text->toLower());
            }
            for (const QString *text : {&r.name1, &r.name2, &r.expression}) {
                if (!collectNames(*text, names, star))
                    mLoadEverything = true;
            }
        }
        if (star)
            mWholeTables.unite(names); // every table the query names gives all its fields
        mNamesRead.unite(names);
    }
    // A scratch copy: no journal, no syncing, sorts and temporary results in
    // memory rather than in temporary files.
    exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY; "
                        "PRAGMA cache_size=-262144"));
    // The table of statistics, empty: each loaded table enters its row count.
    exec(QStringLiteral("ANALYZE"));
}

// Without a row count the planner takes every table to be of the same size
// and may index the largest one for each join; with it, it scans the large
// one and indexes the small one.
void QueryRunner::recordRowCount(const QString &table, qint64 rows)
{
    Statement insert;
    const char *sql = "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, NULL, ?)";
    if (sqlite3_prepare_v2(mDb, sql, -1, &insert.handle, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
    const QByteArray name = table.toUtf8();
    const QByteArray stat = QByteArray::number(std::max<qint64>(rows, 1));
    sqlite3_bind_text(insert.handle, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.handle, 2, stat.constData(), int(stat.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(insert.handle) != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
    exec(QStringLiteral("ANALYZE sqlite_schema")); // reloads the statistics
}

QueryRunner::~QueryRunner()
{
    sqlite3_close_v2(mDb);
}

// SQLite's "no such column" is a name Access would ask for as a parameter.
void QueryRunner::fail(const QString &what)
{
    if (what.startsWith(QLatin1String("misuse of aggregate")))
        throw QueryError(QStringLiteral("An aggregate function is used where none is allowed (%1).").arg(what));
    static const QRegularExpression unknown(QStringLiteral("^no such column: (.*)$"));
    if (const auto m = unknown.match(what); m.hasMatch())
        throw QueryError(QStringLiteral("No value given for one or more required parameters (unknown name %1).")
                             .arg(m.captured(1)));
    throw QueryError(what);
}

void QueryRunner::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(mDb, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "unknown failure");
        sqlite3_free(error);
        fail(message);
    }
}

const SavedQuery *QueryRunner::findQuery(const QString &name) const
{
    for (const SavedQuery &q : mQueries) {
        if (q.name.compare(name, Qt::CaseInsensitive) == 0)
            return &q;
    }
    return nullptr;
}

const QueryRunner::Source &QueryRunner::source(const QString &name, int depth)
{
    const QString key = name.toLower();
    if (const auto found = mSources.find(key); found != mSources.end()) {
        if (depth > 0)
            materialize(found->second);
        return found->second;
    }
    if (depth > kMaxDepth)
        fail(QStringLiteral("The query \"%1\" is built on itself.").arg(name));
    // A table that could not be loaded fails every query that reads it, with
    // its first failure, without being read again.
    if (const auto failed = mFailedTables.find(key); failed != mFailedTables.end())
        std::rethrow_exception(failed->second);
    for (const TableEntry &t : mDatabase.tables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        try {
            return mSources[key] = loadTable(t.name);
        } catch (...) {
            mFailedTables[key] = std::current_exception();
            throw;
        }
    }
    if (const SavedQuery *q = findQuery(name)) {
        Source &s = mSources[key] = createView(*q, depth + 1);
        if (depth > 0)
            materialize(s);
        return s;
    }
    fail(QStringLiteral("The input table or query '%1' cannot be found.").arg(name));
}

// A query that other queries read is run once into a table of its rows, not
// again for every query built on it. Its columns keep their declared types
// (the text form follows them) and all compare as text does in Access.
void QueryRunner::materialize(Source &s)
{
    if (s.table || s.materialized)
        return;
    // "!" cannot occur in an Access name: no table of the file is called so.
    const QString rows = QStringLiteral("!rows ") + s.name;
    QStringList columns;
    QSet<QString> numeric;
    {
        Statement view;
        const QByteArray sql = (QStringLiteral("SELECT * FROM ") + quoted(s.name)).toUtf8();
        if (sqlite3_prepare_v2(mDb, sql.constData(), -1, &view.handle, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
        for (int i = 0; i < sqlite3_column_count(view.handle); ++i) {
            const char *decl = sqlite3_column_decltype(view.handle, i);
            if ((!decl || !*decl) && size_t(i) < s.computedTypes.size() && s.computedTypes[size_t(i)])
                decl = declaredType(*s.computedTypes[size_t(i)]);
            const QString name = QString::fromUtf8(sqlite3_column_name(view.handle, i));
            columns << quoted(name) + QLatin1Char(' ') + QLatin1String(decl ? decl : "") + QStringLiteral(" COLLATE JET");
            if (decl && *decl && std::strncmp(decl, "TEXT", 4) != 0)
                numeric.insert(name.toLower());
        }
    }
    exec(QStringLiteral("BEGIN"));
    const RollbackUnlessCommitted rollback{mDb};
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(rows), columns.join(QStringLiteral(", "))));
    exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(quoted(rows), quoted(s.name)));
    const qint64 count = sqlite3_changes64(mDb);
    exec(QStringLiteral("COMMIT"));
    recordRowCount(rows, count);
    s.name = rows;
    s.materialized = true;
    s.numericColumns = numeric;
}

QueryRunner::Source QueryRunner::loadTable(const QString &name)
{
    std::unique_ptr<Cursor> cursor = mDatabase.openTable(name);
    Source s;
    s.name = name;
    s.table = true;
    // Only the fields some query names are copied (all of them for a query
    // that selects "*"); an unnamed field cannot be read by any query.
    const bool whole = mLoadEverything || mWholeTables.contains(name.toLower());
    std::vector<int> loaded;
    for (int i = 0; i < cursor->fieldCount(); ++i) {
        if (whole || mNamesRead.contains(cursor->fieldName(i).toLower()))
            loaded.push_back(i);
    }
    QStringList columns;
    if (loaded.empty())
        columns << QStringLiteral("\"~no field\""); // rows still count
    for (const int i : loaded) {
        s.columns << cursor->fieldName(i);
        const char *type = declaredType(cursor->fieldType(i));
        columns << quoted(cursor->fieldName(i)) + QLatin1Char(' ') + QLatin1String(type);
        // A calculated field's text stands in for its value.
        if (std::strncmp(type, "TEXT", 4) != 0 && !cursor->column(i).isCalculated())
            s.numericColumns.insert(cursor->fieldName(i).toLower());
    }
    // A multi-valued or attachment field also keeps its key to its values,
    // in a column that no query names.
    std::vector<int> complexFields;
    for (const int i : loaded) {
        if (cursor->fieldType(i) != JetType::Complex)
            continue;
        complexFields.push_back(i);
        s.complexColumns[cursor->fieldName(i).toLower()] = cursor->column(i).complexId;
        columns << quoted(complexKey(cursor->fieldName(i))) + QStringLiteral(" INTEGER");
    }
    const int firstKeySlot = int(columns.size() - qsizetype(complexFields.size())) + 1;
    // One transaction: a table that fails part way leaves nothing behind.
    exec(QStringLiteral("BEGIN"));
    const RollbackUnlessCommitted rollback{mDb};
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(name), columns.join(QStringLiteral(", "))));
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    Statement insert;
    const QByteArray sql =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(name), marks.join(QLatin1Char(','))).toUtf8();
    if (sqlite3_prepare_v2(mDb, sql.constData(), -1, &insert.handle, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
    std::vector<uint8_t> bytes;
    qint64 count = 0;
    for (; !cursor->eof(); cursor->moveNext()) {
        if (!cursor->hasRow())
            continue;
        ++count;
        for (size_t k = 0; k < loaded.size(); ++k)
            bindField(insert.handle, int(k) + 1, *cursor, loaded[k], bytes);
        for (size_t k = 0; k < complexFields.size(); ++k)
            bindComplexKey(insert.handle, firstKeySlot + int(k), *cursor, complexFields[k], bytes);
        if (sqlite3_step(insert.handle) != SQLITE_DONE)
            fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
        sqlite3_reset(insert.handle);
    }
    exec(QStringLiteral("COMMIT"));
    recordRowCount(name, count);
    return s;
}

QueryRunner::Source QueryRunner::createView(const SavedQuery &query, int depth)
{
    Source s;
    s.name = query.name;
    const QString select = selectStatement(query, depth, s.columns, &s.computedTypes);
    exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(quoted(query.name), select));
    return s;
}

// A derived table (a SELECT in FROM) as a view of its own; its name.
QString QueryRunner::derivedTable(const QString &stored, int depth)
{
    const QString text = derivedTableSelect(stored);
    if (text.isEmpty())
        fail(QStringLiteral("Syntax error in FROM clause."));
    Source s;
    // "!" cannot occur in an Access name: no table of the file is called so.
    s.name = QStringLiteral("!derived %1").arg(mSources.size());
    const QString select = compoundSelect(text, depth, s.columns);
    exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(quoted(s.name), select));
    const QString name = s.name;
    mSources[name.toLower()] = std::move(s);
    return name;
}

// Each column's declared type in a source's SQLite table, by lowercased name.
std::map<QString, JetType> QueryRunner::columnTypes(const Source &s)
{
    std::map<QString, JetType> types;
    Statement stmt;
    const QByteArray sql = (QStringLiteral("SELECT * FROM ") + quoted(s.name)).toUtf8();
    if (sqlite3_prepare_v2(mDb, sql.constData(), -1, &stmt.handle, nullptr) != SQLITE_OK)
        return types;
    for (int i = 0; i < sqlite3_column_count(stmt.handle); ++i) {
        if (const auto type = copiedType(sqlite3_column_decltype(stmt.handle, i)))
            types[QString::fromUtf8(sqlite3_column_name(stmt.handle, i)).toLower()] = *type;
    }
    return types;
}

// The rows of a saved select query, by clause.
struct QueryRunner::SelectParts
{
    int options = 0; // the Options row's flags: 0x01 *, 0x02 DISTINCT, 0x08 DISTINCTROW, 0x10 TOP, 0x20 PERCENT
    QString top;
    std::vector<const QueryRow *> tables, joins, outputs, groups, orders;
    const QueryRow *where = nullptr;
    const QueryRow *having = nullptr;
    std::deque<QueryRow> made; // rows changed here: derived tables named after their views, expanded parts
};

// A result column: its SQL, the name Access gives it, and what its text form follows.
struct QueryRunner::SelectOutput
{
    QString sql;
    QString name;
    QString qualifier; // the table of a plain field reference
    std::optional<JetType> type{};
};

// The SQLite SELECT of a saved select query; `columns` gets the names
// Access gives its result columns, `types` (when given) the type each
// computed column's values take their text form from.
QString QueryRunner::selectStatement(const SavedQuery &query, int depth, QStringList &columns,
                                     std::vector<std::optional<JetType>> *types)
{
    // A subquery reads the file's tables and queries as the query does.
    const std::function<QString(const QString &)> inner = [this, depth](const QString &text) {
        QStringList names;
        return compoundSelect(text, depth, names);
    };
    const SubqueryScope scope(inner);
    switch (query.kind) {
    case SavedQuery::Kind::Select:
        break;
    case SavedQuery::Kind::Union:
        return unionStatement(query, depth, columns);
    case SavedQuery::Kind::Crosstab:
        return selectStatement(crosstabAsSelect(query, depth), depth, columns, types);
    default:
        fail(QStringLiteral("The %1 query \"%2\" returns no rows and is never run.").arg(kindName(query.kind), query.name));
    }
    SelectParts parts = selectParts(query, depth);

    // Sources first: loading a table or making a view may fail on its own.
    Sources sources;
    for (const QueryRow *t : parts.tables)
        sources.emplace_back(t->name2.isEmpty() ? t->name1 : t->name2, &source(t->name1, depth));
    std::map<QString, QString> complexJoins; // by alias: the LEFT JOIN
    expandComplexParts(parts, sources, depth, complexJoins);
    std::vector<std::map<QString, JetType>> sourceTypes;
    for (const auto &[used, src] : sources)
        sourceTypes.push_back(columnTypes(*src));

    const std::vector<SelectOutput> out = selectOutputs(parts, sources, typeLookup(sources, sourceTypes), query.name);
    QStringList items;
    for (const SelectOutput &o : out) {
        items << o.sql + QStringLiteral(" AS ") + quoted(o.name);
        columns << o.name;
        if (types)
            types->push_back(o.type);
    }
    const QString body = selectBody(parts, sources, complexJoins);
    QStringList orderKeys, orderHows; // an ORDER BY item is its key, then how it sorts
    for (const QueryRow *o : parts.orders) {
        orderKeys << translateAccessExpression(o->expression);
        orderHows << textCollation(o->expression, sources) +
                         (o->name1.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0 ? QStringLiteral(" DESC") : QString());
    }
    QStringList orderItems;
    for (qsizetype i = 0; i < orderKeys.size(); ++i)
        orderItems << orderKeys[i] + orderHows[i];
    QString distinct = (parts.options & 0x02) ? QStringLiteral("DISTINCT ") : QString();
    const QStringList rowIds = distinctRowIds(parts, sources, distinct);
    QStringList names;
    for (const QString &c : columns)
        names << quoted(c);

    if (parts.options & 0x10)
        return topStatement(parts, distinct, items, body, orderKeys, orderHows, names);
    const QString orderBy = orderItems.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderItems.join(QStringLiteral(", "));
    if (!rowIds.isEmpty()) {
        return QStringLiteral("SELECT %1 FROM (SELECT DISTINCT %2, %3%4%5)")
            .arg(names.join(QStringLiteral(", ")), items.join(QStringLiteral(", ")), rowIds.join(QStringLiteral(", ")),
                 body, orderBy);
    }
    return QStringLiteral("SELECT ") + distinct + items.join(QStringLiteral(", ")) + body + orderBy;
}

// The query's rows sorted by clause; a derived table becomes a view of its own.
QueryRunner::SelectParts QueryRunner::selectParts(const SavedQuery &query, int depth)
{
    SelectParts parts;
    for (const QueryRow &r : query.rows) {
        switch (r.attribute) {
        case 2:
            fail(QStringLiteral("No value given for one or more required parameters (%1).").arg(r.name1));
        case 3:
            parts.options = r.flag;
            parts.top = r.name1;
            break;
        case 4: // an empty path (and no type) is this file
            if (!r.name1.isEmpty() || !r.expression.isEmpty())
                fail(QStringLiteral("Tables in another database (IN '%1') are not supported yet.").arg(r.name1));
            break;
        case 5:
            if (r.name1.isEmpty()) {
                parts.made.push_back(r);
                parts.made.back().name1 = derivedTable(r.expression, depth);
                parts.tables.push_back(&parts.made.back());
                break;
            }
            parts.tables.push_back(&r);
            break;
        case 6:
        case kPivotCell:
            parts.outputs.push_back(&r);
            break;
        case 7:
            parts.joins.push_back(&r);
            break;
        case 8:
            parts.where = &r;
            break;
        case 9:
            parts.groups.push_back(&r);
            break;
        case 10:
            parts.having = &r;
            break;
        case 11:
            parts.orders.push_back(&r);
            break;
        default:
            break;
        }
    }
    return parts;
}

// Field.Value, Field.FileName…: one row per value of a multi-valued or
// attachment field, its values joined from their own table.
void QueryRunner::expandComplexParts(SelectParts &parts, const Sources &sources, int depth,
                                     std::map<QString, QString> &joins)
{
    auto expand = [&](const QueryRow *&row) {
        if (!row)
            return;
        const QString e = complexValuesExpanded(row->expression, sources, depth, joins);
        if (e == row->expression)
            return;
        parts.made.push_back(*row);
        QueryRow &copy = parts.made.back();
        copy.expression = e;
        // Named as Access names it: Field.Part.
        if (copy.name1.isEmpty() && (row->attribute == 6 || row->attribute == kPivotCell)) {
            if (const auto m = complexPart().match(row->expression.trimmed());
                m.hasMatch() && m.capturedLength() == row->expression.trimmed().size())
                copy.name1 = unbracketed(m.captured(2)) + QLatin1Char('.') + unbracketed(m.captured(3));
        }
        row = &copy;
    };
    for (std::vector<const QueryRow *> *rows : {&parts.outputs, &parts.groups, &parts.orders})
        std::for_each(rows->begin(), rows->end(), expand);
    expand(parts.where);
    expand(parts.having);
}

// A field's type: from the source named, or from the one source that has a
// field of that name. `types` holds each source's, in the order of `sources`.
ColumnTypeLookup QueryRunner::typeLookup(const Sources &sources, const std::vector<std::map<QString, JetType>> &types)
{
    return [&sources, &types](const QString &qualifier, const QString &field) -> std::optional<JetType> {
        std::optional<JetType> found;
        int holding = 0;
        for (size_t i = 0; i < sources.size(); ++i) {
            if (!qualifier.isEmpty() && sources[i].first.compare(qualifier, Qt::CaseInsensitive) != 0)
                continue;
            const auto t = types[i].find(field.toLower());
            if (t == types[i].end())
                continue;
            ++holding;
            found = t->second;
        }
        return holding == 1 ? found : std::nullopt;
    };
}

// The result columns, translated and named as Access names them.
std::vector<QueryRunner::SelectOutput> QueryRunner::selectOutputs(const SelectParts &parts, const Sources &sources,
                                                                   const ColumnTypeLookup &lookup, const QString &queryName)
{
    std::vector<SelectOutput> out;
    int unnamed = 0;
    auto addAll = [&](const QString &only) {
        for (const auto &[used, src] : sources) {
            if (!only.isEmpty() && used.compare(only, Qt::CaseInsensitive) != 0)
                continue;
            for (const QString &c : src->columns)
                out.push_back({quoted(used) + QLatin1Char('.') + quoted(c), c, used});
        }
    };
    std::map<QString, QString> aliases; // lowercased alias: its expression
    QSet<QString> fields;               // lowercased: the sources' columns
    for (const QueryRow *c : parts.outputs) {
        if (!c->name1.isEmpty() && c->attribute == 6)
            aliases.emplace(c->name1.toLower(), c->expression);
    }
    for (const auto &[used, src] : sources) {
        for (const QString &c : src->columns)
            fields.insert(c.toLower());
    }
    for (const QueryRow *c : parts.outputs) {
        const QString e = c->expression.trimmed();
        if (c->name1.isEmpty() && e.endsWith(QLatin1String(".*"))) {
            addAll(unbracketed(e.left(e.size() - 2)));
            continue;
        }
        // "[Name] AS Name" only names the field.
        QStringList chain{c->name1.toLower()};
        const QString resolved = unbracketed(e).compare(c->name1, Qt::CaseInsensitive) == 0
                                     ? e
                                     : withAliasesResolved(e, aliases, fields, chain);
        const TypedTranslation t =
            translateTypedExpression(resolved, lookup, c->attribute == kPivotCell ? c->name2 : QString());
        SelectOutput o{t.sql, c->name1, {}, t.type};
        if (c->attribute == kPivotCell) // a cell without rows is Null, even a count
            o.sql = QStringLiteral("CASE WHEN count(*) FILTER (WHERE %1) > 0 THEN %2 END").arg(c->name2, o.sql);
        if (o.name.isEmpty()) {
            if (const auto m = fieldReference().match(e); m.hasMatch()) {
                o.name = unbracketed(m.captured(2));
                o.qualifier = unbracketed(m.captured(1));
            } else if (const auto a = aggregateOfField().match(e); a.hasMatch()) {
                QString fn = a.captured(1).toLower();
                fn[0] = fn[0].toUpper();
                if (fn == QLatin1String("Stdev") || fn == QLatin1String("Stdevp"))
                    fn = QStringLiteral("StDev") + fn.mid(5).toUpper();
                if (fn == QLatin1String("Varp"))
                    fn = QStringLiteral("VarP");
                o.name = fn + QStringLiteral("Of") + unbracketed(a.captured(3));
            } else {
                o.name = QStringLiteral("Expr%1").arg(1000 + unnamed++);
            }
        }
        out.push_back(o);
    }
    if (parts.options & 0x01)
        addAll(QString());
    if (out.empty())
        throw QueryError(QStringLiteral("The query \"%1\" has no output columns.").arg(queryName));
    // The same field name from two tables: both are named Table.Field.
    for (size_t i = 0; i < out.size(); ++i) {
        for (size_t j = i + 1; j < out.size(); ++j) {
            if (out[i].name.compare(out[j].name, Qt::CaseInsensitive) == 0 && !out[i].qualifier.isEmpty() &&
                !out[j].qualifier.isEmpty()) {
                const QString name = out[j].name;
                out[j].name = out[j].qualifier + QLatin1Char('.') + name;
                if (!out[i].name.contains(QLatin1Char('.')))
                    out[i].name = out[i].qualifier + QLatin1Char('.') + name;
            }
        }
    }
    return out;
}

// " FROM … WHERE … GROUP BY … HAVING …", or those of them the query has.
QString QueryRunner::selectBody(const SelectParts &parts, const Sources &sources,
                                const std::map<QString, QString> &complexJoins)
{
    QString from = buildFromClause(
        parts.tables, parts.joins,
        [this](const QueryRow &t) {
            // A query run into a table keeps its own name as the alias.
            const QString &name = mSources.count(t.name1.toLower()) ? mSources.at(t.name1.toLower()).name : throw QueryError(QStringLiteral("Syntax error in JOIN operation."));
            const QString &alias = t.name2.isEmpty() && name != t.name1 ? t.name1 : t.name2;
            return quoted(name) + (alias.isEmpty() ? QString() : QStringLiteral(" AS ") + quoted(alias));
        },
        [](const QString &condition) { return translateAccessCondition(condition); });
    for (const auto &[alias, join] : complexJoins)
        from += join;
    // A SELECT of values without tables gives one row.
    QString body = from.isEmpty() ? QString() : QStringLiteral(" FROM ") + from;
    if (parts.where && callsAggregate(parts.where->expression))
        fail(QStringLiteral("Cannot have aggregate function in WHERE clause (%1).").arg(parts.where->expression));
    if (parts.where)
        body += QStringLiteral(" WHERE ") + translateAccessCondition(parts.where->expression);
    QStringList groupItems;
    for (const QueryRow *g : parts.groups)
        groupItems << translateAccessExpression(g->expression) + textCollation(g->expression, sources);
    if (!groupItems.isEmpty())
        body += QStringLiteral(" GROUP BY ") + groupItems.join(QStringLiteral(", "));
    if (parts.having)
        body += QStringLiteral(" HAVING ") + translateAccessCondition(parts.having->expression);
    return body;
}

// DISTINCTROW keeps one row per distinct set of source records: it matters
// only when some tables give no output and nothing is grouped. The rowids
// of the sources read to tell the records apart, or none when DISTINCT
// does the same (then `distinct` says so).
QStringList QueryRunner::distinctRowIds(const SelectParts &parts, const Sources &sources, QString &distinct)
{
    QStringList rowIds;
    if (!(parts.options & 0x08) || sources.size() < 2 || !parts.groups.empty() || (parts.options & 0x01))
        return rowIds;
    std::vector<std::pair<QString, QStringList>> named;
    for (const auto &[used, src] : sources)
        named.emplace_back(used, src->columns);
    QSet<QString> read;
    for (const QueryRow *c : parts.outputs)
        read.unite(sourcesRead(c->expression, named));
    for (const auto &[used, src] : sources) {
        if (!read.contains(used.toLower()))
            continue;
        rowIds << QStringLiteral("%1.rowid AS \"~row%2\"").arg(quoted(used)).arg(rowIds.size());
    }
    if (rowIds.size() == int(sources.size()))
        return {};
    if (parts.options & 0x10)
        throw QueryError(QStringLiteral("TOP with DISTINCTROW over several tables is not supported yet."));
    distinct = QStringLiteral("DISTINCT ");
    return rowIds;
}

// TOP n [PERCENT]: the first rows in the query's order, and the rows that
// tie with the last of them.
QString QueryRunner::topStatement(const SelectParts &parts, const QString &distinct, const QStringList &items,
                                  const QString &body, const QStringList &orderKeys, const QStringList &orderHows,
                                  const QStringList &names)
{
    const bool percent = parts.options & 0x20;
    bool ok = false;
    const double n = parts.top.toDouble(&ok);
    if (!ok || n < 0 || (!percent && n != std::floor(n)))
        throw QueryError(QStringLiteral("The TOP value \"%1\" is not a whole number.").arg(parts.top));
    // TOP n PERCENT keeps n percent of the rows, rounded up.
    const QString limit = percent ? QStringLiteral("(SELECT (count(*) * %1 + 999999) / 1000000 FROM (SELECT %2%3%4))")
                                        .arg(QString::number(std::llround(n * 1e4)), distinct, items.join(QStringLiteral(", ")), body)
                                  : QString::number(qlonglong(n));
    if (orderKeys.isEmpty())
        return QStringLiteral("SELECT ") + distinct + items.join(QStringLiteral(", ")) + body + QStringLiteral(" LIMIT ") + limit;
    if (!distinct.isEmpty()) {
        // Duplicates go before the ranking: TOP counts distinct rows.
        QStringList keys, ranking;
        for (qsizetype i = 0; i < orderKeys.size(); ++i) {
            const QString key = QStringLiteral("\"~key%1\"").arg(i);
            keys << orderKeys[i] + QStringLiteral(" AS ") + key;
            ranking << key + orderHows[i];
        }
        return QStringLiteral("SELECT %1 FROM (SELECT *, RANK() OVER (ORDER BY %2) AS \"~rank\" FROM "
                              "(SELECT DISTINCT %3, %4%5)) WHERE \"~rank\" <= %6 ORDER BY \"~rank\"")
            .arg(names.join(QStringLiteral(", ")), ranking.join(QStringLiteral(", ")), items.join(QStringLiteral(", ")),
                 keys.join(QStringLiteral(", ")), body, limit);
    }
    QStringList orderItems;
    for (qsizetype i = 0; i < orderKeys.size(); ++i)
        orderItems << orderKeys[i] + orderHows[i];
    return QStringLiteral("SELECT %1 FROM (SELECT %2%3, RANK() OVER (ORDER BY %4) AS \"~rank\"%5) "
                          "WHERE \"~rank\" <= %6 ORDER BY \"~rank\"")
        .arg(names.join(QStringLiteral(", ")), distinct, items.join(QStringLiteral(", ")),
             orderItems.join(QStringLiteral(", ")), body, limit);
}

// An expression with each Table.Field.Part or Field.Part of a multi-valued
// or attachment field read from the field's own table of values, whose
// LEFT JOIN (under an alias of its own) is added to `joins`.
QString QueryRunner::complexValuesExpanded(const QString &expression,
                                           const std::vector<std::pair<QString, const Source *>> &sources, int depth,
                                           std::map<QString, QString> &joins)
{
    QString out;
    qsizetype done = 0;
    auto it = complexPart().globalMatch(expression);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString table = unbracketed(m.captured(1));
        const QString field = unbracketed(m.captured(2));
        for (const auto &[used, src] : sources) {
            const auto complex = src->complexColumns.find(field.toLower());
            if (complex == src->complexColumns.end() || (!table.isEmpty() && used.compare(table, Qt::CaseInsensitive) != 0))
                continue;
            if (table.isEmpty() && field.compare(used, Qt::CaseInsensitive) == 0)
                continue; // Table.Field, not Field.Part
            const QString alias = QStringLiteral("~") + used + QLatin1Char('.') + field;
            if (!joins.count(alias.toLower()))
                joins[alias.toLower()] = complexJoin(used, field, complex->second, alias, depth);
            out += QStringView(expression).mid(done, m.capturedStart() - done);
            out += QLatin1Char('[') + alias + QStringLiteral("].") + m.captured(3);
            done = m.capturedEnd();
            break;
        }
    }
    return done == 0 ? expression : out + expression.mid(done);
}

// " LEFT JOIN" of the table that holds a multi-valued or attachment field's
// values (MSysComplexColumns names it), on the field's key.
QString QueryRunner::complexJoin(const QString &used, const QString &field, uint32_t complexId, const QString &alias,
                                 int depth)
{
    QString flatName;
    QString columnName = field;
    const auto &tables = mDatabase.tables();
    if (std::any_of(tables.begin(), tables.end(),
                    [](const TableEntry &t) { return t.name == QLatin1String("MSysComplexColumns"); })) {
        const auto columns = mDatabase.openTable(QStringLiteral("MSysComplexColumns"));
        int idField = -1, flatField = -1, nameField = -1;
        for (int i = 0; i < columns->fieldCount(); ++i) {
            const QString n = columns->fieldName(i);
            idField = n == QLatin1String("ComplexID") ? i : idField;
            flatField = n == QLatin1String("FlatTableID") ? i : flatField;
            nameField = n == QLatin1String("ColumnName") ? i : nameField;
        }
        for (; idField >= 0 && flatField >= 0 && !columns->eof(); columns->moveNext()) {
            if (!columns->hasRow() || columns->isNull(idField) || uint32_t(columns->text(idField).toLongLong()) != complexId)
                continue;
            const uint32_t flat = uint32_t(columns->text(flatField).toLongLong());
            if (nameField >= 0)
                columnName = columns->text(nameField).toString();
            for (const CatalogObject &object : mDatabase.objects()) {
                if (object.id == flat && object.type == 1)
                    flatName = object.name;
            }
            break;
        }
    }
    if (flatName.isEmpty())
        fail(QStringLiteral("The values of the field \"%1.%2\" cannot be found.").arg(used, field));
    mWholeTables.insert(flatName.toLower()); // no query names its key
    const Source &values = source(flatName, depth);
    // The key is "_" + the field's name when its table of values was made.
    QString key;
    for (const QString &c : values.columns) {
        if (c.compare(QLatin1Char('_') + columnName, Qt::CaseInsensitive) == 0 || (key.isEmpty() && c.startsWith(QLatin1Char('_'))))
            key = c;
    }
    if (key.isEmpty())
        fail(QStringLiteral("The values of the field \"%1.%2\" cannot be found.").arg(used, field));
    // Through an index on the key, each row's values come in stored order.
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
             .arg(quoted(QStringLiteral("!key ") + values.name), quoted(values.name), quoted(key)));
    return QStringLiteral(" LEFT JOIN %1 AS %2 ON %2.%3 = %4.%5")
        .arg(quoted(values.name), quoted(alias), quoted(key), quoted(used), quoted(complexKey(field)));
}

// A crosstab as a select: its row headings, then one column per pivot value
// (the IN list's, or the distinct values of the data in ascending order),
// holding the value expression over that value's rows.
SavedQuery QueryRunner::crosstabAsSelect(const SavedQuery &query, int depth)
{
    SavedQuery select = query;
    select.kind = SavedQuery::Kind::Select;
    select.rows.clear();
    const QueryRow *value = nullptr;
    const QueryRow *pivot = nullptr;
    for (const QueryRow &r : query.rows) {
        if (r.attribute == 6 && r.flag == 0 && !value)
            value = &r;
        else if (r.attribute == 6 && r.flag == 1)
            pivot = &r;
        else if (r.attribute == 9 && r.flag == 1)
            continue;
        else if (r.attribute != 6 && r.attribute != 3)
            select.rows.push_back(r);
        if (r.attribute == 6 && r.flag == 2)
            select.rows.push_back(r);
    }
    if (!value || !pivot)
        fail(QStringLiteral("The crosstab query \"%1\" has no value or no PIVOT.").arg(query.name));
    QString pivotExpression = pivot->expression;
    QStringList listed;
    static const QRegularExpression inList(QStringLiteral("^(.*\\S)\\s+In\\s*\\((.*)\\)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = inList.match(pivotExpression); m.hasMatch()) {
        pivotExpression = m.captured(1);
        listed = m.captured(2).split(QLatin1Char(','));
    }
    if (groupsBeforePivoting(select))
        return pivotOfGroups(query, select, *value, pivotExpression, listed, depth);
    const QString pivotSql = translateAccessExpression(pivotExpression);

    QString distinctSql;
    if (listed.isEmpty()) {
        SavedQuery distinct = select;
        distinct.rows.clear();
        for (const QueryRow &r : select.rows) {
            if (r.attribute == 5 || r.attribute == 7 || r.attribute == 8 || r.attribute == 1)
                distinct.rows.push_back(r);
        }
        QueryRow column;
        column.attribute = 6;
        column.name1 = QStringLiteral("~pivot");
        column.expression = pivotExpression;
        distinct.rows.push_back(column);
        QStringList ignored;
        distinctSql = QStringLiteral("SELECT DISTINCT \"~pivot\" FROM (%1) ORDER BY 1 COLLATE JET")
                          .arg(selectStatement(distinct, depth, ignored));
    }
    const auto values = pivotValues(listed, distinctSql);
    for (const auto &[literal, text] : values) {
        QueryRow cell;
        cell.attribute = kPivotCell;
        cell.name1 = text;
        cell.expression = value->expression;
        cell.name2 = literal == QLatin1String("NULL") ? QStringLiteral("(%1) IS NULL").arg(pivotSql)
                                                     : QStringLiteral("(%1) COLLATE JET = %2").arg(pivotSql, literal);
        select.rows.push_back(cell);
    }
    return select;
}

// A union: each half is SQL text of its own; the names are the first half's.
// The pivot values, each as an SQLite literal and its text form: the IN
// list's when there is one, else the rows of `distinctSql`.
std::vector<std::pair<QString, QString>> QueryRunner::pivotValues(const QStringList &listed, const QString &distinctSql)
{
    std::vector<std::pair<QString, QString>> values;
    auto collect = [&](const QString &sql) {
        Statement stmt;
        if (sqlite3_prepare_v2(mDb, sql.toUtf8().constData(), -1, &stmt.handle, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
        while (sqlite3_step(stmt.handle) == SQLITE_ROW) {
            QString text;
            QString literal;
            switch (sqlite3_column_type(stmt.handle, 0)) {
            case SQLITE_NULL:
                literal = QStringLiteral("NULL");
                text = QStringLiteral("<>");
                break;
            case SQLITE_INTEGER:
                literal = QString::number(sqlite3_column_int64(stmt.handle, 0));
                break;
            case SQLITE_FLOAT:
                literal = QString::number(sqlite3_column_double(stmt.handle, 0), 'g', 17);
                break;
            default:
                literal = QLatin1Char('\'') +
                          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt.handle, 0)))
                              .replace(QLatin1Char('\''), QStringLiteral("''")) +
                          QLatin1Char('\'');
            }
            if (text.isEmpty())
                appendValue(stmt.handle, 0, valueType(stmt.handle, 0, declaredJetType(sqlite3_column_decltype(stmt.handle, 0))), text);
            values.emplace_back(literal, text);
        }
    };
    if (listed.isEmpty()) {
        collect(distinctSql);
    } else {
        for (const QString &item : listed)
            collect(QStringLiteral("SELECT ") + translateAccessExpression(item.trimmed()));
    }
    return values;
}

// Whether a crosstab's cells can be computed from its rows grouped by row
// headings and pivot value, once per source row: when no row heading is an
// aggregate and nothing filters or sorts the groups.
bool QueryRunner::groupsBeforePivoting(const SavedQuery &select)
{
    static const QRegularExpression aggregate(QStringLiteral("\\b(Sum|Avg|Min|Max|Count|First|Last|StDev|StDevP|Var|VarP)\\s*\\("),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const QueryRow &r : select.rows) {
        if (r.attribute == 10 || r.attribute == 11)
            return false;
        if (r.attribute == 6 && aggregate.match(r.expression).hasMatch())
            return false;
    }
    return true;
}

// The crosstab in two steps: its rows grouped by row headings and pivot value
// into a table (the pivot computed once per source row), then one row per row
// heading with a column per pivot value. A cell without rows is Null.
SavedQuery QueryRunner::pivotOfGroups(const SavedQuery &query, const SavedQuery &select, const QueryRow &value,
                                      const QString &pivotExpression, const QStringList &listed, int depth)
{
    // "!" cannot occur in an Access name: no table or query of the file is called so.
    const QString groupsName = QStringLiteral("!groups ") + query.name;
    const QString key = groupsName.toLower();
    if (mSources.find(key) == mSources.end()) {
        SavedQuery grouped = select;
        QueryRow pivotColumn;
        pivotColumn.attribute = 6;
        pivotColumn.name1 = QStringLiteral("~pivot");
        pivotColumn.expression = pivotExpression;
        QueryRow valueColumn = value;
        valueColumn.name1 = QStringLiteral("~value");
        QueryRow pivotGroup;
        pivotGroup.attribute = 9;
        pivotGroup.expression = pivotExpression;
        grouped.rows.push_back(pivotColumn);
        grouped.rows.push_back(valueColumn);
        grouped.rows.push_back(pivotGroup);
        Source s;
        s.name = groupsName;
        const QString sql = selectStatement(grouped, depth, s.columns);
        exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(quoted(groupsName), sql));
        materialize(mSources[key] = s);
    }
    const Source &groups = mSources.at(key);

    SavedQuery pivoted;
    pivoted.name = query.name;
    pivoted.kind = SavedQuery::Kind::Select;
    QueryRow from;
    from.attribute = 5;
    from.name1 = groupsName;
    pivoted.rows.push_back(from);
    for (const QString &heading : groups.columns) {
        if (heading == QLatin1String("~pivot") || heading == QLatin1String("~value"))
            continue;
        QueryRow column;
        column.attribute = 6;
        column.name1 = heading;
        column.expression = QLatin1Char('[') + heading + QLatin1Char(']');
        QueryRow group = column;
        group.attribute = 9;
        group.name1.clear();
        pivoted.rows.push_back(column);
        pivoted.rows.push_back(group);
    }
    const auto values = pivotValues(listed, QStringLiteral("SELECT DISTINCT \"~pivot\" FROM %1 ORDER BY 1 COLLATE JET")
                                                .arg(quoted(groups.name)));
    for (const auto &[literal, text] : values) {
        QueryRow cell;
        cell.attribute = kPivotCell;
        cell.name1 = text;
        cell.expression = QStringLiteral("Max([~value])");
        cell.name2 = literal == QLatin1String("NULL") ? QStringLiteral("\"~pivot\" IS NULL")
                                                     : QStringLiteral("\"~pivot\" COLLATE JET = %1").arg(literal);
        pivoted.rows.push_back(cell);
    }
    return pivoted;
}

QString QueryRunner::unionStatement(const SavedQuery &query, int depth, QStringList &columns)
{
    bool distinct = false;
    QStringList parts;
    for (const QueryRow &r : query.rows) {
        if (r.attribute == 2)
            fail(QStringLiteral("No value given for one or more required parameters (%1).").arg(r.name1));
        if (r.attribute == 3)
            distinct = r.flag & 0x02;
        if (r.attribute == 5)
            parts << r.expression;
    }
    if (parts.size() < 2)
        fail(QStringLiteral("The union query \"%1\" has fewer than two parts.").arg(query.name));
    QString sql;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QStringList names;
        const QString half = compoundSelect(parts[i], depth, names);
        if (i == 0) {
            columns = names;
            sql = half;
        } else {
            if (names.size() != columns.size())
                fail(QStringLiteral("The number of columns in the two selected tables or queries of a union query do not match."));
            sql += (distinct ? QStringLiteral(" UNION ") : QStringLiteral(" UNION ALL ")) + half;
        }
    }
    QStringList orderItems;
    for (const QueryRow &r : query.rows) {
        if (r.attribute != 11)
            continue;
        const QString e = unbracketed(r.expression.trimmed());
        if (!columns.contains(e, Qt::CaseInsensitive))
            fail(QStringLiteral("ORDER BY \"%1\" in a union query is not supported yet.").arg(r.expression));
        orderItems << quoted(e) + QStringLiteral(" COLLATE JET") +
                          (r.name1.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0 ? QStringLiteral(" DESC") : QString());
    }
    if (!orderItems.isEmpty())
        sql = QStringLiteral("SELECT * FROM (%1) ORDER BY %2").arg(sql, orderItems.join(QStringLiteral(", ")));
    return sql;
}

// "SELECT … [UNION [ALL] SELECT …]" as stored in a union's half.
QString QueryRunner::compoundSelect(const QString &text, int depth, QStringList &columns)
{
    const auto unions = topLevelKeywords(text, {QStringLiteral("UNION")});
    if (unions.empty())
        return unionPart(text, depth, columns);
    static const QRegularExpression all(QStringLiteral("^ALL\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString sql;
    qsizetype start = 0;
    for (size_t i = 0; i <= unions.size(); ++i) {
        const qsizetype end = i < unions.size() ? unions[i].first : text.size();
        QString part = text.mid(start, end - start).trimmed();
        QString glue = QStringLiteral(" UNION ");
        if (const auto m = all.match(part); m.hasMatch()) {
            part = part.mid(m.capturedLength());
            glue = QStringLiteral(" UNION ALL ");
        }
        QStringList names;
        const QString select = unionPart(part, depth, names);
        sql += i == 0 ? select : glue + select;
        if (i == 0)
            columns = names;
        start = end + 5;
    }
    return sql;
}

// One part of a union: "SELECT …", "(SELECT … [UNION …])" or "TABLE name".
QString QueryRunner::unionPart(const QString &text, int depth, QStringList &columns)
{
    QString part = text.trimmed();
    while (part.endsWith(QLatin1Char(';')))
        part = part.chopped(1).trimmed();
    if (part.startsWith(QLatin1Char('(')) && groupEnd(part, 0) == part.size() - 1)
        return QStringLiteral("SELECT * FROM (%1)").arg(compoundSelect(part.mid(1, part.size() - 2), depth, columns));
    static const QRegularExpression table(QStringLiteral("^TABLE\\s+(\\S.*)$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = table.match(part); m.hasMatch())
        part = QStringLiteral("SELECT * FROM ") + m.captured(1);
    return selectText(part, depth, columns);
}

// One stored SELECT statement, translated.
QString QueryRunner::selectText(const QString &text, int depth, QStringList &columns)
{
    QString body = text.trimmed();
    while (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    const auto keys = topLevelKeywords(body, {QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE"),
                                              QStringLiteral("GROUP BY"), QStringLiteral("HAVING"), QStringLiteral("ORDER BY")});
    if (keys.empty() || keys[0].first != 0 || keys[0].second.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0)
        fail(QStringLiteral("A part of the union query is not a SELECT statement."));
    std::map<QString, QString> clause;
    for (size_t i = 0; i < keys.size(); ++i) {
        const qsizetype from = keys[i].first + keys[i].second.size();
        const qsizetype to = i + 1 < keys.size() ? keys[i + 1].first : body.size();
        clause[keys[i].second.toUpper()] = body.mid(from, to - from).trimmed();
    }
    QString list = clause[QStringLiteral("SELECT")];
    QString distinct;
    for (const char *word : {"DISTINCTROW ", "DISTINCT ", "ALL "}) {
        if (list.startsWith(QLatin1String(word), Qt::CaseInsensitive)) {
            if (QLatin1String(word) == QLatin1String("DISTINCT "))
                distinct = QStringLiteral("DISTINCT ");
            list = list.mid(qsizetype(std::strlen(word))).trimmed();
        }
    }
    if (list.startsWith(QLatin1String("TOP "), Qt::CaseInsensitive))
        fail(QStringLiteral("TOP in a part of a union query is not supported yet."));
    // Access runs a saved SELECT without FROM (one row), but refuses one as
    // a part of a union; a subquery is held to the same rule here.
    if (!clause.count(QStringLiteral("FROM")))
        fail(QStringLiteral("Query input must contain at least one table or query."));
    if (clause.count(QStringLiteral("WHERE")) && callsAggregate(clause[QStringLiteral("WHERE")]))
        fail(QStringLiteral("Cannot have aggregate function in WHERE clause (%1).").arg(clause[QStringLiteral("WHERE")]));
    std::vector<std::pair<QString, QStringList>> read; // (name used, columns) of each source
    const QString from = fromText(clause[QStringLiteral("FROM")], depth, &read);

    QStringList items;
    int unnamed = 0;
    static const QRegularExpression alias(QStringLiteral("^(.*\\S)\\s+AS\\s+(\\[[^\\]]+\\]|\\w+)$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    std::vector<std::pair<QString, QString>> parsed; // (expression, alias)
    std::map<QString, QString> aliases;              // lowercased alias: its expression
    for (const QString &item : topLevelItems(list)) {
        if (const auto m = alias.match(item); m.hasMatch()) {
            parsed.emplace_back(m.captured(1), unbracketed(m.captured(2)));
            aliases.emplace(parsed.back().second.toLower(), parsed.back().first);
        } else {
            parsed.emplace_back(item, QString());
        }
    }
    QSet<QString> fields;
    for (const auto &[used, names] : read) {
        for (const QString &c : names)
            fields.insert(c.toLower());
    }
    for (auto [expression, name] : parsed) {
        if (expression == QLatin1String("*") || expression.endsWith(QLatin1String(".*"))) {
            const QString only = unbracketed(expression.chopped(expression.size() == 1 ? 1 : 2).trimmed());
            for (const auto &[used, names] : read) {
                if (!only.isEmpty() && used.compare(only, Qt::CaseInsensitive) != 0)
                    continue;
                for (const QString &c : names) {
                    items << (used.isEmpty() ? QString() : quoted(used) + QLatin1Char('.')) + quoted(c);
                    columns << c;
                }
            }
            continue;
        }
        if (name.isEmpty()) {
            if (const auto f = fieldReference().match(expression); f.hasMatch())
                name = unbracketed(f.captured(2));
            else
                name = QStringLiteral("Expr%1").arg(1000 + unnamed++);
        }
        QStringList chain{name.toLower()};
        const QString resolved = unbracketed(expression).compare(name, Qt::CaseInsensitive) == 0
                                     ? expression
                                     : withAliasesResolved(expression, aliases, fields, chain);
        items << translateAccessExpression(resolved) + QStringLiteral(" AS ") + quoted(name);
        columns << name;
    }
    QString sql = QStringLiteral("SELECT ") + distinct + items.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
    if (clause.count(QStringLiteral("WHERE")))
        sql += QStringLiteral(" WHERE ") + translateAccessCondition(clause[QStringLiteral("WHERE")]);
    if (clause.count(QStringLiteral("GROUP BY"))) {
        QStringList groups;
        for (const QString &g : topLevelItems(clause[QStringLiteral("GROUP BY")]))
            groups << translateAccessExpression(g) + QStringLiteral(" COLLATE JET");
        sql += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
    }
    if (clause.count(QStringLiteral("HAVING")))
        sql += QStringLiteral(" HAVING ") + translateAccessCondition(clause[QStringLiteral("HAVING")]);
    if (clause.count(QStringLiteral("ORDER BY")))
        fail(QStringLiteral("ORDER BY inside a part of a union query is not supported yet."));
    return sql;
}

// A stored FROM clause: tables (loaded here), aliases, joins and their ON
// conditions.
QString QueryRunner::fromText(const QString &text, int depth, std::vector<std::pair<QString, QStringList>> *read)
{
    std::vector<std::pair<QString, QStringList>> ignored;
    if (!read)
        read = &ignored;
    QString out;
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && text[i].isSpace())
            ++i;
    };
    auto readName = [&]() -> QString {
        skipSpace();
        if (i < text.size() && text[i] == QLatin1Char('[')) {
            const qsizetype end = text.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                fail(QStringLiteral("Syntax error in FROM clause."));
            const QString name = text.mid(i + 1, end - i - 1);
            i = end + 1;
            return name;
        }
        const qsizetype start = i;
        while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_')))
            ++i;
        return text.mid(start, i - start);
    };
    bool expectTable = true;
    QString autoAlias; // given to a query run into a table, until an alias of its own follows
    while (true) {
        skipSpace();
        if (i >= text.size())
            break;
        const QChar c = text[i];
        if (expectTable && startsDerivedTable(text, i)) {
            const qsizetype end = groupEnd(text, i);
            if (end < 0)
                fail(QStringLiteral("Syntax error in FROM clause."));
            QStringList names;
            out += QLatin1Char('(') + compoundSelect(text.mid(i + 1, end - i - 1), depth, names) + QLatin1Char(')');
            read->emplace_back(QString(), names);
            i = end + 1;
            if (c == QLatin1Char('[') && i < text.size() && text[i] == QLatin1Char('.'))
                ++i; // "[SELECT …]."
            expectTable = false;
            autoAlias.clear();
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',')) {
            out += c == QLatin1Char(',') ? QStringLiteral(", ") : QString(c);
            expectTable = c != QLatin1Char(')');
            autoAlias.clear();
            ++i;
            continue;
        }
        const QString word = readName();
        if (word.isEmpty())
            fail(QStringLiteral("Syntax error in FROM clause."));
        const QString upper = word.toUpper();
        if (upper == QLatin1String("INNER") || upper == QLatin1String("LEFT") || upper == QLatin1String("RIGHT") ||
            upper == QLatin1String("OUTER")) {
            out += QLatin1Char(' ') + upper;
        } else if (upper == QLatin1String("JOIN")) {
            out += QStringLiteral(" JOIN ");
            expectTable = true;
        } else if (upper == QLatin1String("AS")) {
            out.chop(autoAlias.size());
            autoAlias.clear();
            const QString alias = readName();
            out += QStringLiteral(" AS ") + quoted(alias);
            if (!read->empty())
                read->back().first = alias;
        } else if (upper == QLatin1String("IN")) {
            fail(QStringLiteral("Tables in another database (IN) are not supported yet."));
        } else if (upper == QLatin1String("ON")) {
            const qsizetype end = joinConditionEnd(text, i);
            out += QStringLiteral(" ON ") + translateAccessCondition(text.mid(i, end - i));
            i = end;
        } else if (expectTable) {
            const Source &src = source(word, depth);
            const QString &name = src.name;
            read->emplace_back(word, src.columns);
            out += quoted(name);
            autoAlias = name == word ? QString() : QStringLiteral(" AS ") + quoted(word);
            out += autoAlias;
            expectTable = false;
            continue;
        } else {
            out.chop(autoAlias.size());
            out += QStringLiteral(" AS ") + quoted(word); // an alias without AS
            if (!read->empty())
                read->back().first = word;
        }
        autoAlias.clear();
    }
    return out;
}

QueryResult QueryRunner::run(const QString &name, const std::function<bool(JetType)> &wanted)
{
    if (name.contains(QLatin1Char(']')))
        fail(QStringLiteral("Syntax error in FROM clause in \"Select * from [%1]\".").arg(name));
    source(name, 0);
    Source &s = mSources.at(name.toLower());
    if (mReadByQueries.contains(name.toLower()))
        materialize(s); // run once for itself and for the queries built on it
    Statement stmt;
    const QByteArray sql = (QStringLiteral("SELECT * FROM ") + quoted(s.name)).toUtf8();
    if (sqlite3_prepare_v2(mDb, sql.constData(), -1, &stmt.handle, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
    QueryResult result;
    result.columns = s.columns;
    const int n = sqlite3_column_count(stmt.handle);
    std::vector<JetType> declared;
    for (int i = 0; i < n; ++i) {
        const char *decl = sqlite3_column_decltype(stmt.handle, i);
        const bool computed = (!decl || !*decl) && size_t(i) < s.computedTypes.size() && s.computedTypes[size_t(i)];
        declared.push_back(computed ? *s.computedTypes[size_t(i)] : declaredJetType(decl));
    }
    // wanted(type), asked once per type.
    std::array<int8_t, 256> isWanted;
    isWanted.fill(-1);
    auto want = [&](JetType type) {
        int8_t &known = isWanted[size_t(type)];
        if (known < 0)
            known = !wanted || wanted(type) ? 1 : 0;
        return known == 1;
    };
    int rc;
    while ((rc = sqlite3_step(stmt.handle)) == SQLITE_ROW) {
        std::vector<std::optional<QString>> row(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            if (sqlite3_column_type(stmt.handle, i) == SQLITE_NULL)
                continue;
            const JetType type = valueType(stmt.handle, i, declared[size_t(i)]);
            if (!want(type))
                continue;
            QString text;
            appendValue(stmt.handle, i, type, text);
            row[size_t(i)] = std::move(text);
        }
        result.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(mDb)));
    return result;
}

} // namespace quarrow
