// Row walking on hand-made pages, where a fault has to sit exactly: deleted
// rows, moved (overflow) rows, pages of other tables, loops.

#include "access/accesserror.h"
#include "access/pagefile.h"
#include "access/rowscanner.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

constexpr int kPage = 4096;

struct StoredRow
{
    QByteArray bytes;
    uint16_t flags = 0;
};

void put16(QByteArray &page, int at, uint16_t value)
{
    page[at] = char(value & 0xFF);
    page[at + 1] = char(value >> 8);
}

void put32(QByteArray &page, int at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        page[at + i] = char((value >> (8 * i)) & 0xFF);
}

// A Jet 4 data page owned by `owner`, rows packed from the page end.
QByteArray dataPage(uint32_t owner, const std::vector<StoredRow> &rows)
{
    QByteArray page(kPage, '\0');
    page[0] = 0x01;
    page[1] = 0x01;
    put32(page, 4, owner);
    put16(page, 12, uint16_t(rows.size()));
    int end = kPage;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int start = end - int(rows[i].bytes.size());
        page.replace(start, rows[i].bytes.size(), rows[i].bytes);
        put16(page, 14 + 2 * int(i), uint16_t(start | rows[i].flags));
        end = start;
    }
    return page;
}

QByteArray pointerTo(uint32_t page, uint8_t row)
{
    QByteArray bytes(4, '\0');
    put32(bytes, 0, (page << 8) | row);
    return bytes;
}

// Pages: 1 holds the usage map (pages 2, 4 and 5), 2 and 4 are the table's
// (TDEF page 3), 5 belongs to another table.
QByteArray file(const QByteArray &page2)
{
    QByteArray map(69, '\0');
    map[5] = char((1 << 2) | (1 << 4) | (1 << 5));
    QByteArray bytes(kPage, '\0');
    bytes += dataPage(0, {{map}});
    bytes += page2;
    bytes += QByteArray(kPage, '\0');
    bytes += dataPage(3, {{QByteArrayLiteral("CCCC"), 0x8000}});
    bytes += dataPage(9, {{QByteArrayLiteral("XXXX")}});
    return bytes;
}

std::vector<QByteArray> scan(const QByteArray &bytes)
{
    auto pages = PageFile::fromBytes(bytes, QStringLiteral("rows.mdb"));
    TableDef def;
    def.page = 3;
    def.ownedPagesMap = (1u << 8) | 0; // page 1, row 0
    RowScanner scanner(*pages, false, def, QStringLiteral("table \"T\""));
    std::vector<QByteArray> rows;
    std::vector<uint8_t> row;
    while (scanner.next(row))
        rows.emplace_back(reinterpret_cast<const char *>(row.data()), qsizetype(row.size()));
    return rows;
}

TEST(RowScanner, SkipsDeletedRowsAndFollowsMovedOnes)
{
    const QByteArray page2 = dataPage(3, {{QByteArrayLiteral("AAAA")},
                                          {QByteArrayLiteral("DDDD"), 0xC000},
                                          {pointerTo(4, 0), 0x4000},
                                          {QByteArrayLiteral("BBBB")}});
    const std::vector<QByteArray> expected = {QByteArrayLiteral("AAAA"), QByteArrayLiteral("CCCC"), QByteArrayLiteral("BBBB")};
    EXPECT_EQ(scan(file(page2)), expected);
}

TEST(RowScanner, MovedRowsThatLoopOrVanishAreDamage)
{
    const QByteArray loop = dataPage(3, {{QByteArrayLiteral("AAAA")}, {pointerTo(2, 1), 0x4000}});
    const QByteArray nowhere = dataPage(3, {{pointerTo(200, 0), 0x4000}});
    for (const QByteArray &page : {loop, nowhere}) {
        try {
            scan(file(page));
            ADD_FAILURE() << "no failure";
        } catch (const AccessError &error) {
            EXPECT_EQ(error.kind(), AccessError::Kind::Damaged);
            EXPECT_TRUE(error.description().contains(QStringLiteral("\"T\"")));
        }
    }
}

TEST(RowScanner, BrokenRowTablesAreSkippedNotFollowed)
{
    QByteArray page2 = dataPage(3, {{QByteArrayLiteral("AAAA")}, {QByteArrayLiteral("BBBB")}});
    put16(page2, 12, 60000); // a row count far beyond the page
    put16(page2, 16, 5000);  // row 1 starts past the page end
    // Page 4's only row is the target of a move: a plain scan passes it by.
    const std::vector<QByteArray> expected = {QByteArrayLiteral("AAAA")};
    EXPECT_EQ(scan(file(page2)), expected);
}

} // namespace
} // namespace quarrow
