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


// A Jet 3 table: a fixed Long and two Text columns.
TableDef jet3Table()
{
    TableDef def;
    def.maxColumns = 3;
    def.varColumns = 2;
    Column id;
    id.type = JetType::Long;
    id.flags = 0x03;
    id.length = 4;
    Column first;
    first.type = JetType::Text;
    first.flags = 0x02;
    first.number = 1;
    first.varIndex = 0;
    Column second = first;
    second.number = 2;
    second.varIndex = 1;
    def.columns = {id, first, second};
    return def;
}

// A Jet 3 row: count, fixed area, variable data, then (forward) EOD, the
// offsets from the last slot down, the jump bytes from the last down, the
// variable count and the null mask.
QByteArray jet3Row(int firstLength, int secondLength, const QByteArray &jumps)
{
    QByteArray row(1, char(3));
    row += QByteArray("\x01\x00\x00\x00", 4);
    row += QByteArray(firstLength, 'A');
    row += QByteArray(secondLength, 'B');
    const int off0 = 5, off1 = 5 + firstLength, eod = off1 + secondLength;
    row.append(char(eod & 0xFF));
    row.append(char(off1 & 0xFF));
    row.append(char(off0 & 0xFF));
    for (qsizetype k = jumps.size() - 1; k >= 0; --k)
        row.append(jumps[k]);
    row.append(char(2));
    row.append(char(0x07));
    return row;
}

std::vector<std::pair<uint32_t, uint32_t>> crackJet3(const QByteArray &row)
{
    std::vector<FieldSlice> slices;
    EXPECT_TRUE(crackRow(jet3Table(), true, reinterpret_cast<const uint8_t *>(row.constData()), size_t(row.size()), slices));
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const FieldSlice &slice : slices)
        out.emplace_back(slice.offset, slice.length);
    return out;
}

TEST(Jet3Rows, ShortRowsHaveNoJumpTable)
{
    using Slices = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(crackJet3(jet3Row(20, 7, {})), (Slices{{1, 4}, {5, 20}, {25, 7}}));
}

TEST(Jet3Rows, LongRowsUseTheJumpTable)
{
    using Slices = std::vector<std::pair<uint32_t, uint32_t>>;
    // 321 bytes: one jump byte; slot 1 (offset 305) is the first past 256.
    const QByteArray row = jet3Row(300, 10, QByteArray(1, char(1)));
    ASSERT_EQ(row.size(), 321);
    EXPECT_EQ(crackJet3(row), (Slices{{1, 4}, {5, 300}, {305, 10}}));
    // 258 bytes whose offsets all stay below 256: the jump byte is a dummy.
    const QByteArray dummy = jet3Row(245, 2, QByteArray(1, char(0xFF)));
    ASSERT_EQ(dummy.size(), 258);
    EXPECT_EQ(crackJet3(dummy), (Slices{{1, 4}, {5, 245}, {250, 2}}));
}

} // namespace
} // namespace quarrow
