// The sample databases generated into bin/Samples/ by the build: both readers
// read them whole, and the example term "john" occurs in several tables, in a
// saved query and in module and form code.

#include "oracles.h"
#include "ovbadecompress.h"

#include <QDir>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

// Checks the sample databases the build places in QUARROW_SAMPLES_DIR; sampleFiles lists them as
// bare .mdb and .accdb file names. For each file, the mdb-reader dump with system tables drives
// the checks. Its user tables must have the same row counts in mdbtools, and at least three must
// contain john. A saved query's text and the mdb-queries listing must mention it, and so must at
// least three decompressed module streams from MSysAccessStorage.
QStringList sampleFiles()
{
    return QDir(QStringLiteral(QUARROW_SAMPLES_DIR))
        .entryList({QStringLiteral("*.mdb"), QStringLiteral("*.accdb")}, QDir::Files);
}

bool mentionsJohn(const QJsonValue &v)
{
    // toString gives an empty string for non-string values, so numbers and objects never match;
    // the match ignores case.
    return v.toString().contains(QStringLiteral("john"), Qt::CaseInsensitive);
}

TEST(WriterSamples, BuildGeneratesAnMdbAndAnAccdb)
{
    const QStringList files = sampleFiles();
    // filter matches substrings, and .accdb names do not contain .mdb, so each check counts only
    // its own extension.
    EXPECT_TRUE(files.filter(QStringLiteral(".mdb")).size() >= 1)
        << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(files.filter(QStringLiteral(".accdb")).size() >= 1)
        << files.join(QLatin1Char(' ')).toStdString();
}

TEST(WriterSamples, JohnOccursInTablesQueriesAndCode)
{
    for (const QString &name : sampleFiles()) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QDir(QStringLiteral(QUARROW_SAMPLES_DIR)).filePath(name);
        const QJsonObject dump = readWithMdbReader(path, {QStringLiteral("--system")});
        ASSERT_FALSE(dump.contains(QStringLiteral("error")))
            << dump.value(QStringLiteral("error")).toString().toStdString();
        int tablesWithJohn = 0;
        // names.normal lists the user tables only, so MSys tables are not counted toward the
        // three.
        for (const QJsonValue &table : dump.value(QStringLiteral("names"))
                                           .toObject()
                                           .value(QStringLiteral("normal"))
                                           .toArray()) {
            const QJsonArray rows = readerRows(dump, table.toString());
            EXPECT_EQ(exportTable(path, table.toString()).size(), size_t(rows.size()))
                << "mdbtools row count of " << table.toString().toStdString();
            bool found = false;
            for (const QJsonValue &row : rows)
                for (const QJsonValue &v : row.toArray())
                    found = found || mentionsJohn(v);
            tablesWithJohn += found;
        }
        EXPECT_GE(tablesWithJohn, 3);

        bool queryMentionsJohn = false;
        for (const QJsonValue &row : readerRows(dump, QStringLiteral("MSysQueries")))
            queryMentionsJohn = queryMentionsJohn || mentionsJohn(row.toArray()[5]);
        EXPECT_TRUE(queryMentionsJohn);
        // -L makes mdb-queries list query names, and the sample's query must be among them.
        EXPECT_TRUE(runTool(QStringLiteral("mdb-queries"), {QStringLiteral("-L"), path})
                        .out.contains("Customers Named John"));

        // Standard and form modules: decompress every stream and look for the term.
        int streamsWithJohn = 0;
        for (const QJsonValue &row : readerRows(dump, QStringLiteral("MSysAccessStorage"))) {
            const QByteArray data = QByteArray::fromHex(
                row.toArray()[6].toObject().value(QStringLiteral("hex")).toString().toLatin1());
            // Only column-6 blobs starting with byte 0x01 are decompressed, and only those holding
            // Attribute VB_Name are searched, so other storage streams are skipped.
            if (data.startsWith('\x01') && decompress(data).contains("Attribute VB_Name"))
                streamsWithJohn += decompress(data).toLower().contains("john");
        }
        EXPECT_GE(streamsWithJohn, 3) << "module, form and report code";
    }
}

} // namespace
} // namespace quarrow::test
