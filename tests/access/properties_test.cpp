// The result types of calculated columns, from a table's property blob.

#include "access/properties.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

void add16(QByteArray &out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void add32(QByteArray &out, int value)
{
    add16(out, value & 0xFFFF);
    add16(out, (value >> 16) & 0xFFFF);
}

QByteArray utf16(const char *text)
{
    QByteArray out;
    for (const char *p = text; *p; ++p)
        add16(out, *p);
    return out;
}

QByteArray block(int type, const QByteArray &body)
{
    QByteArray out;
    add32(out, int(body.size()) + 6);
    add16(out, type);
    return out + body;
}

QByteArray names(std::initializer_list<const char *> list)
{
    QByteArray body;
    for (const char *name : list) {
        add16(body, int(strlen(name)) * 2);
        body += utf16(name);
    }
    return block(0x80, body);
}

QByteArray entry(int nameIndex, int type, const QByteArray &value)
{
    QByteArray out;
    add16(out, 8 + int(value.size()));
    out.append(char(0));
    out.append(char(type));
    add16(out, nameIndex);
    add16(out, int(value.size()));
    return out + value;
}

QByteArray columnBlock(const char *column, const QByteArray &entries, int type = 0x01)
{
    QByteArray body;
    add32(body, 6 + int(strlen(column)) * 2);
    add16(body, int(strlen(column)) * 2);
    body += utf16(column);
    return block(type, body + entries);
}

TEST(Properties, ResultTypesOfCalculatedColumns)
{
    const QByteArray blob = QByteArrayLiteral("MR2") + QByteArray(1, '\0') + names({"GUID", "ResultType", "Expression"})
        + columnBlock("", entry(1, 2, QByteArray(1, '\x07')), 0x00) // table level: ignored
        + columnBlock("Plain", entry(0, 9, QByteArray(16, 'g')))
        + columnBlock("Monthly", entry(2, 12, utf16("[Salary]/12")) + entry(1, 2, QByteArray(1, '\x05')))
        + columnBlock("IsRich", entry(1, 2, QByteArray(1, '\x01')));
    const auto types = calculatedResultTypes(reinterpret_cast<const uint8_t *>(blob.constData()), size_t(blob.size()));
    const std::map<QString, uint8_t> expected = {{QStringLiteral("monthly"), 5}, {QStringLiteral("isrich"), 1}};
    EXPECT_EQ(types, expected);

    // Cut anywhere, the blob gives what it still holds and never reads past its end.
    for (qsizetype cut = 0; cut < blob.size(); ++cut)
        calculatedResultTypes(reinterpret_cast<const uint8_t *>(blob.constData()), size_t(cut));
    EXPECT_TRUE(calculatedResultTypes(reinterpret_cast<const uint8_t *>("KKD\0"), 4).empty());
}

} // namespace
} // namespace quarrow
