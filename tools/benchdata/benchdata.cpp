/*
 * Defines the four benchmark tables, each with a generator that fills a row from its index alone.
 * A generator seeds a RowRandom from the row index and a per-table salt and draws field values in
 * a fixed order. It plants the needle in one text column whenever NeedleRule selects the row.
 * benchDatabase scales the row counts, collects the table designs and builds a manifest. Needle
 * counts in the manifest come from NeedleRule::count, so they match the marked rows without any
 * row being generated.
 */
#include "benchdata.h"

#include <QJsonArray>

#include <cmath>
#include <memory>

namespace quarrow {

namespace {

// A small random generator seeded per row, so any row can be made alone.
class RowRandom
{
public:
    // Multiplying the row index by a large constant and XOR-ing in the salt gives each row and
    // each table its own start state. The first next() mixes that seed before any value is used.
    RowRandom(qint64 row, quint64 salt)
        : mState(quint64(row) * 0x9E3779B97F4A7C15ull ^ salt ^ 0xD1B54A32D192ED03ull)
    {
        next();
    }
    quint64 next()
    {
        // This is an xorshift step with shifts 13, 7 and 17. The same row and salt always
        // reproduce the same sequence.
        mState ^= mState << 13;
        mState ^= mState >> 7;
        mState ^= mState << 17;
        return mState;
    }
    // n must be positive; the result lies in 0..n-1.
    int below(int n) { return int(next() % quint64(n)); }

private:
    quint64 mState;
};

const QStringList &words(int language)
{
    // Index 0 is English, 1 German, 2 Cyrillic, 3 Japanese and 4 Greek. The lists are built on the
    // first call, and language must be 0..4.
    static const QStringList lists[] = {
        QString::fromUtf8(
            "order invoice delivery customer payment shipment pallet warehouse account "
            "discount price quantity report meeting contract supplier product service "
            "quality return schedule urgent review budget office market region")
            .split(QLatin1Char(' ')),
        QString::fromUtf8(
            "Bestellung Lieferung Kunde Zahlung Größe Straße Übersicht Rechnung Lager "
            "Preis Menge Bericht Vertrag Lieferant Qualität Rückgabe dringend")
            .split(QLatin1Char(' ')),
        QString::fromUtf8("заказ поставка клиент оплата склад счёт цена количество отчёт договор "
                          "поставщик качество возврат срочно бюджет регион")
            .split(QLatin1Char(' ')),
        QString::fromUtf8(
            "注文 配送 顧客 支払い 倉庫 請求書 価格 数量 報告 契約 仕入先 品質 返品 至急 予算 地域")
            .split(QLatin1Char(' ')),
        QString::fromUtf8(
            "παραγγελία παράδοση πελάτης πληρωμή αποθήκη τιμολόγιο τιμή ποσότητα αναφορά")
            .split(QLatin1Char(' ')),
    };
    return lists[language];
}

// Text of about `length` characters in `language` (0 English ... 4 Greek).
QString sentence(RowRandom &random, int language, int length)
{
    const QStringList &list = words(language);
    QString out;
    out.reserve(length + 16);
    // Words are appended until the length is reached, so the text can exceed `length` by up to one
    // word and its space. A length of 0 or less gives empty text.
    while (out.size() < length) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += list[random.below(int(list.size()))];
    }
    return out;
}

// The language of a row: mostly English, a fifth German, a fifth non-Latin.
int languageOf(RowRandom &random)
{
    const int roll = random.below(100);
    // Rolls 0–59 give English, 60–79 German, 80–89 Cyrillic, 90–95 Japanese and 96–99 Greek, that
    // is 60/20/10/6/4 percent.
    return roll < 60 ? 0 : roll < 80 ? 1 : roll < 90 ? 2 : roll < 96 ? 3 : 4;
}

// Rows whose index is `phase` modulo `period` carry the needle.
struct NeedleRule
{
    qint64 period;
    qint64 phase;
    bool hit(qint64 row) const { return row % period == phase; }
    // Counts the indices in 0..rows-1 that equal phase modulo period. Period 997, phase 13 and
    // 100000 rows give (100000 - 14) / 997 + 1 = 101. If rows does not exceed phase, the count is
    // 0.
    qint64 count(qint64 rows) const { return rows > phase ? (rows - phase - 1) / period + 1 : 0; }
};

QString withNeedle(QString text, qint64 row)
{
    // The position depends only on the row and the text length: row 13 in 100 characters gives
    // 102947 mod 100 = 47. Empty text gets the needle at 0, so a needle row never stores empty
    // text.
    const qsizetype at = text.isEmpty() ? 0 : qsizetype(quint64(row * 7919) % quint64(text.size()));
    text.insert(at, QLatin1Char(' ') + kBenchNeedle + QLatin1Char(' '));
    return text;
}

struct TablePlan
{
    TableDesign table;
    NeedleRule rule;
    const char *needleColumn;
};

TablePlan customers(qint64 rows)
{
    TableDesign t;
    t.name = QStringLiteral("Customers");
    t.columns = {column("CustomerID", ColumnType::Long),  column("Name", ColumnType::Text, 60),
                 column("Email", ColumnType::Text, 80),   column("City", ColumnType::Text, 40),
                 column("Created", ColumnType::DateTime), column("Balance", ColumnType::Currency),
                 column("Active", ColumnType::Boolean),   column("Notes", ColumnType::Memo)};
    t.columns[0].autoNumber = true;
    const NeedleRule rule{997, 13};
    t.generatedRows = rows;
    // Draws from r happen in a fixed order, and adding, removing or reordering one shifts every
    // later value in the row. Needle placement and counts do not depend on these draws.
    t.generator = [rule](qint64 i, Row &row) {
        RowRandom r(i, 1);
        const int language = languageOf(r);
        // Matches the autonumber ids 1..rows.
        row[0] = i + 1;
        row[1] = sentence(r, language, 12 + r.below(30));
        row[2] = QStringLiteral("customer%1@example.com").arg(i);
        row[3] = sentence(r, language, 6 + r.below(12));
        // A day number plus a random fraction of a day.
        row[4] = DateTimeValue{36000 + r.below(10000) + r.below(86400) / 86400.0};
        row[5] = CurrencyValue{qint64(r.next() % 100000000) - 20000000};
        row[6] = r.below(4) != 0;
        // A third of the rows get no notes, but the rule check below runs afterwards, so needle
        // rows always get a value.
        QString notes = r.below(3) == 0 ? QString() : sentence(r, language, 20 + r.below(300));
        if (rule.hit(i))
            notes = withNeedle(notes, i);
        if (!notes.isEmpty())
            row[7] = notes;
    };
    return {t, rule, "Notes"};
}

TablePlan orders(qint64 rows, qint64 customerRows)
{
    TableDesign t;
    t.name = QStringLiteral("Orders");
    t.columns = {
        column("OrderID", ColumnType::Long),       column("CustomerID", ColumnType::Long),
        column("OrderDate", ColumnType::DateTime), column("Amount", ColumnType::Currency),
        column("Quantity", ColumnType::Integer),   column("Weight", ColumnType::Double),
        column("Status", ColumnType::Text, 20),    column("Comment", ColumnType::Text, 200)};
    t.columns[0].autoNumber = true;
    const NeedleRule rule{4999, 77};
    t.generatedRows = rows;
    static const char *statuses[] = {"open", "shipped", "paid", "cancelled", "returned"};
    t.generator = [rule, customerRows](qint64 i, Row &row) {
        RowRandom r(i, 2);
        row[0] = i + 1;
        // Customer ids fall in 1..customerRows, the same range as the Customers ids. The max keeps
        // below() from receiving zero.
        row[1] = qint64(1 + r.below(int(std::max<qint64>(1, customerRows))));
        row[2] = DateTimeValue{40000 + r.below(9000) + r.below(1440) / 1440.0};
        row[3] = CurrencyValue{qint64(r.next() % 5000000)};
        row[4] = qint64(1 + r.below(500));
        row[5] = r.below(100000) / 100.0;
        row[6] = QLatin1String(statuses[r.below(5)]);
        // Needle rows get a comment even outside the 30% that would have one, which keeps the
        // manifest count exact.
        if (r.below(10) < 3 || rule.hit(i)) {
            QString comment = sentence(r, languageOf(r), 10 + r.below(100));
            row[7] = rule.hit(i) ? withNeedle(comment, i) : comment;
        }
    };
    return {t, rule, "Comment"};
}

// Bodies: mostly short, a quarter medium, one in twenty long (spanning
// several long-value pages); a needle may land anywhere in them.
TablePlan documents(qint64 rows)
{
    TableDesign t;
    t.name = QStringLiteral("Documents");
    t.columns = {column("DocumentID", ColumnType::Long), column("Title", ColumnType::Text, 120),
                 column("Language", ColumnType::Byte),   column("Body", ColumnType::Memo),
                 column("Attachment", ColumnType::Ole),  column("Revised", ColumnType::DateTime)};
    t.columns[0].autoNumber = true;
    const NeedleRule rule{211, 5};
    t.generatedRows = rows;
    t.generator = [rule](qint64 i, Row &row) {
        RowRandom r(i, 3);
        const int language = languageOf(r);
        const int kind = r.below(100);
        // 70% of bodies are 50–299 characters, 25% are 300–2299 and 5% are 4000–17999.
        const int length = kind < 70   ? 50 + r.below(250)
                           : kind < 95 ? 300 + r.below(2000)
                                       : 4000 + r.below(14000);
        row[0] = i + 1;
        row[1] = sentence(r, language, 10 + r.below(60));
        row[2] = qint64(language);
        QString body = sentence(r, language, length);
        row[3] = rule.hit(i) ? withNeedle(body, i) : body;
        // One row in fifty gets an attachment of 200–3199 random bytes.
        if (r.below(50) == 0) {
            QByteArray blob(200 + r.below(3000), '\0');
            for (char &c : blob)
                c = char(r.next());
            row[4] = blob;
        }
        row[5] = DateTimeValue{44000 + r.below(1500) + 0.5};
    };
    return {t, rule, "Body"};
}

TablePlan products(qint64 rows)
{
    TableDesign t;
    t.name = QStringLiteral("Products");
    ColumnDesign price = column("Price", ColumnType::Decimal);
    price.precision = 12;
    price.scale = 2;
    t.columns = {
        column("ProductID", ColumnType::Long), column("Code", ColumnType::Guid),
        column("Name", ColumnType::Text, 80),  price,
        column("Stock", ColumnType::Long),     column("Description", ColumnType::Text, 255)};
    t.columns[0].autoNumber = true;
    // With phase 1000, tables of 1000 rows or fewer plant no needle here.
    const NeedleRule rule{1999, 1000};
    t.generatedRows = rows;
    t.generator = [rule](qint64 i, Row &row) {
        RowRandom r(i, 4);
        const int language = languageOf(r);
        row[0] = i + 1;
        QUuid code;
        code.data1 = uint(r.next());
        code.data2 = ushort(r.next());
        // Sets version nibble 4 in data3, as random UUIDs have.
        code.data3 = ushort(0x4000 | (r.next() & 0x0FFF));
        for (uchar &b : code.data4)
            b = uchar(r.next());
        row[1] = code;
        row[2] = sentence(r, language, 8 + r.below(40));
        // The integer part is 0–99999 and the fraction has two zero-padded digits, such as
        // "1234.05", which fits precision 12 and scale 2.
        row[3] = DecimalValue{QStringLiteral("%1.%2")
                                  .arg(r.below(100000))
                                  .arg(r.below(100), 2, 10, QLatin1Char('0'))};
        row[4] = qint64(r.below(100000));
        const QString description = sentence(r, language, 40 + r.below(180));
        row[5] = rule.hit(i) ? withNeedle(description, i) : description;
    };
    return {t, rule, "Description"};
}

} // namespace

BenchPlan benchDatabase(AccessFormat format, double scale)
{
    auto scaled = [scale](double rows) {
        // Rounds to the nearest row count with a minimum of 1: scale 0.001 gives Customers 100
        // rows, and even a tiny scale keeps one row per table.
        return std::max<qint64>(1, qint64(std::llround(rows * scale)));
    };
    const qint64 customerRows = scaled(100000);
    // Orders receive the scaled Customers count so their CustomerID values stay in range.
    const std::vector<TablePlan> plans = {customers(customerRows),
                                          orders(scaled(640000), customerRows),
                                          documents(scaled(60000)), products(scaled(200000))};
    BenchPlan plan;
    plan.design.format = format;
    // A fixed creation time makes repeated runs produce the same design.
    plan.design.created = accessDate(QDate(2025, 1, 15), 8);
    QJsonArray tables;
    qint64 needles = 0;
    qint64 rows = 0;
    for (const TablePlan &p : plans) {
        plan.design.tables.push_back(p.table);
        // Computed from the rule, without running the generators.
        const qint64 count = p.rule.count(p.table.generatedRows);
        needles += count;
        rows += p.table.generatedRows;
        tables.append(QJsonObject{{QStringLiteral("name"), p.table.name},
                                  {QStringLiteral("rows"), p.table.generatedRows},
                                  {QStringLiteral("needleColumn"), QLatin1String(p.needleColumn)},
                                  {QStringLiteral("needles"), count}});
    }
    plan.manifest = {{QStringLiteral("needle"), kBenchNeedle},
                     {QStringLiteral("rows"), rows},
                     {QStringLiteral("needles"), needles},
                     {QStringLiteral("tables"), tables}};
    return plan;
}

} // namespace quarrow
