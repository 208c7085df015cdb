// Searching every readable corpus file must find exactly the text values that
// an independent reader (mdb-reader) holds and that contain the term.
#include "oracles.h"

#include "access/accesserror.h"
#include "access/database.h"
#include "access/tabledef.h"
#include "search/filesearch.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>

namespace quarrow {
namespace {

using Found = std::vector<QStringList>; // table, field, text

class CollectingEvents : public FileEvents
{
public:
    void hit(HitRow row) override
    {
        if (row.field != QLatin1String("Table Name"))
            found.push_back({row.table, row.field, row.text});
    }
    void failure(const Failure &f) override { failures.push_back(f); }

    Found found;
    std::vector<Failure> failures;
};

// The term is a single letter, so that nearly every text value is compared.
const QString kTerm = QStringLiteral("e");

Found oracleFinds(const QJsonObject &dump, const QStringList &textColumns)
{
    Found found;
    const QJsonObject tables = dump.value(QStringLiteral("tables")).toObject();
    for (auto t = tables.begin(); t != tables.end(); ++t) {
        const QJsonObject table = t.value().toObject();
        const QJsonArray columns = table.value(QStringLiteral("columns")).toArray();
        for (const QJsonValue &row : table.value(QStringLiteral("rows")).toArray()) {
            const QJsonArray cells = row.toArray();
            for (qsizetype c = 0; c < cells.size(); ++c) {
                const QString column =
                    columns.at(c).toObject().value(QStringLiteral("name")).toString();
                if (!textColumns.contains(t.key() + QLatin1Char('\x1f') + column) ||
                    !cells.at(c).isString())
                    continue;
                const QString text = cells.at(c).toString();
                if (text.contains(kTerm, Qt::CaseInsensitive))
                    found.push_back({t.key(), column, text});
            }
        }
    }
    return found;
}

QStringList textColumnsOf(const QJsonObject &dump)
{
    QStringList keys;
    const QJsonObject tables = dump.value(QStringLiteral("tables")).toObject();
    for (auto t = tables.begin(); t != tables.end(); ++t) {
        for (const QJsonValue &c :
             t.value().toObject().value(QStringLiteral("columns")).toArray()) {
            const QString type = c.toObject().value(QStringLiteral("type")).toString();
            if (type == QLatin1String("text") || type == QLatin1String("memo"))
                keys.append(t.key() + QLatin1Char('\x1f') +
                            c.toObject().value(QStringLiteral("name")).toString());
        }
    }
    return keys;
}

// Calculated columns, as table + "\x1f" + column. mdb-reader returns their
// stored bytes undecoded (a known fault of that reader), so they are left out
// of the comparison.
QStringList calculatedColumns(const Database &db)
{
    QStringList keys;
    for (const CatalogObject &o : db.objects()) {
        if (o.type != 1)
            continue;
        try {
            const TableDef def =
                TableDef::read(db.file(), db.isJet3(), db.codec(), o.id & 0xFFFFFF, o.name);
            for (const Column &c : def.columns) {
                if (c.isCalculated())
                    keys.append(o.name + QLatin1Char('\x1f') + c.name);
            }
        } catch (const AccessError &) {
        }
    }
    return keys;
}

TEST(SearchCorpus, FindsExactlyTheTextValuesAnIndependentReaderHolds)
{
    const QDir corpus(QStringLiteral(QUARROW_CORPUS_DIR));
    if (!corpus.exists())
        GTEST_SKIP() << "no corpus at " << QUARROW_CORPUS_DIR;
    const QStringList files = corpus.entryList({QStringLiteral("*.mdb"), QStringLiteral("*.accdb")},
                                               QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    int compared = 0;
    for (const QString &name : files) {
        const QString path = corpus.filePath(name);
        const QJsonObject dump = test::readWithMdbReader(path);
        if (dump.contains(QStringLiteral("error")))
            continue; // encrypted, or unreadable to the oracle
        std::unique_ptr<Database> db;
        try {
            db = Database::open(path);
        } catch (const AccessError &e) {
            // mdb-reader reads Jet files whatever their database password;
            // the search must refuse them, as the empty password does not fit.
            EXPECT_EQ(e.kind(), AccessError::Kind::Password) << name.toStdString();
            continue;
        }
        SearchOptions options;
        options.term = kTerm;
        TermMatcher matcher(options.activeTerms(), options.caseMode());
        CollectingEvents events;
        searchFile(path, options, matcher, events);
        QStringList textColumns = textColumnsOf(dump);
        for (const QString &key : calculatedColumns(*db))
            textColumns.removeAll(key);
        Found ours;
        for (const QStringList &f : events.found) {
            if (textColumns.contains(f[0] + QLatin1Char('\x1f') + f[1]))
                ours.push_back(f);
        }
        Found theirs = oracleFinds(dump, textColumns);
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        Found onlyOurs, onlyTheirs;
        std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                            std::back_inserter(onlyOurs));
        std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                            std::back_inserter(onlyTheirs));
        EXPECT_TRUE(onlyOurs.empty() && onlyTheirs.empty())
            << name.toStdString() << ": " << onlyOurs.size() << " found only by us, e.g. "
            << (onlyOurs.empty() ? std::string()
                                 : onlyOurs[0].join(QStringLiteral(" | ")).left(200).toStdString())
            << "; " << onlyTheirs.size() << " only by the oracle, e.g. "
            << (onlyTheirs.empty()
                    ? std::string()
                    : onlyTheirs[0].join(QStringLiteral(" | ")).left(200).toStdString());
        ++compared;
    }
    EXPECT_GT(compared, 30);
}

} // namespace
} // namespace quarrow
