// Attachment columns (ACE): keys in the owning table, files in the hidden
// flat table, tied together by MSysComplexColumns.

#include "accesswriter.h"
#include "oracles.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

// The file inside a FileData value: type flag, content length, content
// (deflated when the flag is 1), whose first u32 is the header length.
QByteArray unwrap(const QByteArray &fileData)
{
    // Short or malformed values return marker strings that cannot equal the expected data.
    if (fileData.size() < 8)
        return "<short>";
    const quint32 flag = qFromLittleEndian<quint32>(fileData.constData());
    const quint32 length = qFromLittleEndian<quint32>(fileData.constData() + 4);
    QByteArray content = fileData.mid(8);
    // qUncompress expects the uncompressed size as 4 big-endian bytes before the zlib data, so the
    // length field is placed in front.
    if (flag == 1) {
        QByteArray prefixed(4, '\0');
        qToBigEndian<quint32>(length, prefixed.data());
        content = qUncompress(prefixed + content);
    }
    if (content.size() < 4)
        return "<no header>";
    // length counts the header too: with length 30 and header 20, the file is the 10 bytes from
    // offset 20.
    const quint32 header = qFromLittleEndian<quint32>(content.constData());
    return content.mid(header, qsizetype(length) - qsizetype(header));
}

TEST(WriterAttachments, FilesReadBackThroughBothReaders)
{
    // Row 1 holds two files, row 2 none (std::monostate), and row 3 one file of 15000 bytes.
    const AttachmentList first = {
        {QStringLiteral("notes.txt"), QStringLiteral("txt"), QByteArray("hello john"), false},
        {QString::fromUtf8("Größe.bin"), QStringLiteral("bin"), QByteArray("\x00\xff\x00\xff", 4),
         true}};
    const AttachmentList third = {
        {QStringLiteral("big.txt"), QStringLiteral("txt"), QByteArray("abc").repeated(5000), true}};
    TableDesign table;
    table.name = QStringLiteral("Documents");
    ColumnDesign id;
    id.name = QStringLiteral("ID");
    id.type = ColumnType::Long;
    ColumnDesign files;
    files.name = QStringLiteral("Files");
    files.type = ColumnType::Attachment;
    table.columns = {id, files};
    table.rows = {{qint64(1), first}, {qint64(2), std::monostate{}}, {qint64(3), third}};
    QTemporaryDir dir;
    const QString path = writeFixture(dir, QStringLiteral("attachments.accdb"), oneTable(AccessFormat::Ace12, table));
    ASSERT_FALSE(path.isEmpty());

    // --system makes the dump include system tables, where the flat table and MSysComplexColumns
    // live.
    const QJsonObject dump = readWithMdbReader(path, {QStringLiteral("--system")});
    ASSERT_FALSE(dump.contains(QStringLiteral("error")))
        << dump.value(QStringLiteral("error")).toString().toStdString();
    const QJsonArray rows = readerRows(dump, table.name);
    ASSERT_EQ(rows.size(), 3);
    const std::vector<AttachmentList> expected = {first, {}, third};
    for (int r = 0; r < 3; ++r) {
        // Column 1 of each row is the Files value: an array of objects carrying name, type and
        // hex.
        const QJsonArray got = rows[r].toArray()[1].toArray();
        ASSERT_EQ(got.size(), qsizetype(expected[size_t(r)].size())) << "row " << r;
        for (qsizetype f = 0; f < got.size(); ++f) {
            const Attachment &a = expected[size_t(r)][size_t(f)];
            EXPECT_EQ(got[f].toObject().value(QStringLiteral("name")).toString(), a.name);
            EXPECT_EQ(got[f].toObject().value(QStringLiteral("type")).toString(), a.type);
            EXPECT_EQ(got[f].toObject().value(QStringLiteral("hex")).toString(),
                      QString::fromLatin1(a.data.toHex()));
        }
    }
    // The flat table is a hidden system table; MSysComplexColumns names it.
    QString flatName;
    // The flat table is found by its "f_" prefix among the system table names.
    for (const QJsonValue &n :
         dump.value(QStringLiteral("names")).toObject().value(QStringLiteral("system")).toArray())
        if (n.toString().startsWith(QStringLiteral("f_")))
            flatName = n.toString();
    ASSERT_TRUE(flatName.endsWith(QStringLiteral("_Files"))) << flatName.toStdString();
    // The name is "f_", plus 32 characters, plus "_Files": 40 characters in all.
    EXPECT_EQ(flatName.size(), 2 + 32 + 6);
    const QJsonArray complexRows = readerRows(dump, QStringLiteral("MSysComplexColumns"));
    ASSERT_EQ(complexRows.size(), 1);
    EXPECT_EQ(complexRows[0].toArray()[0].toString(), QStringLiteral("Files"));

    // mdbtools: the owning table holds the keys, the flat table the files.
    const std::vector<QStringList> owner = exportTable(path, table.name);
    ASSERT_EQ(owner.size(), 3u);
    // In the owning table's Files column, rows 1 and 3 hold keys 1 and 3.
    EXPECT_EQ(owner[0][1], QStringLiteral("1"));
    EXPECT_EQ(owner[2][1], QStringLiteral("3"));
    const std::vector<QStringList> flat = exportTable(path, flatName);
    ASSERT_EQ(
        flat.size(),
        3u); // FileData FileFlags FileName FileTimeStamp FileType FileURL _Files Documents_Files
    const std::pair<int, const Attachment *> files3[] = {
        {0, &first[0]}, {1, &first[1]}, {2, &third[0]}};
    // In the flat table's _Files column, both files of row 1 carry key 1 and the file of row 3
    // carries key 3.
    const QString keys[] = {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("3")};
    for (const auto &[i, a] : files3) {
        EXPECT_EQ(flat[size_t(i)][2], a->name);
        EXPECT_EQ(flat[size_t(i)][4], a->type);
        EXPECT_EQ(flat[size_t(i)][6], keys[i]);
        // mdb-export prints FileData as hex, and unwrap must give back exactly the bytes stored.
        EXPECT_EQ(unwrap(QByteArray::fromHex(flat[size_t(i)][0].toLatin1())), a->data)
            << a->name.toStdString();
    }
}

TEST(WriterAttachments, OnlyAceFilesHoldAttachments)
{
    DatabaseDesign design;
    TableDesign table;
    table.name = QStringLiteral("T");
    ColumnDesign files;
    files.name = QStringLiteral("Files");
    files.type = ColumnType::Attachment;
    table.columns = {files};
    design.tables = {table};
    QString error;
    // design.format stays at its default, which the writer must refuse for an attachment column,
    // returning no bytes and the error text below.
    EXPECT_TRUE(buildDatabase(design, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("attachments need an ACE format")))
        << error.toStdString();
}

} // namespace
} // namespace quarrow::test
