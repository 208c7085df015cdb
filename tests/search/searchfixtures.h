#pragma once

#include "databasedesign.h"
#include "printers.h"
#include "search/filesearch.h"
#include "search/searchevents.h"

#include <QTemporaryDir>

#include <vector>

namespace quarrow::test {

// A small database with something for every table-scope rule: an "Orders"
// table with text, numbers, Null, empty text and a memo; an empty table; a
// table whose name holds "]"; system tables, one of which is searched.
DatabaseDesign ordersDatabase();

// A table "Numbers" of `rows` rows (N: 0, 1, …; Word: "word N") and saved
// queries over it: "Endless", its three-way cross join (rows³ rows: for
// 3,000 rows, more than any search waits for); "Sorted Endless", the same
// sorted, which gives no row before it has read them all; "Big Sort", the
// two-way cross join sorted by text (rows² rows); and "Small", the words of
// N < 3, after them in catalog order.
DatabaseDesign endlessQueryDatabase(int rows = 3000);

// Writes the database described into the folder; returns the file's path.
QString writeFixture(const QTemporaryDir &dir, const QString &name, const DatabaseDesign &database);

// Everything a search produced, in order, as one comparable list.
struct Recorded
{
    enum Kind { Started, Hit, Failed } kind;
    QString a, b, c, d;
    int step = 0;

    bool operator==(const Recorded &) const = default;
};

class RecordingEvents : public FileEvents, public SearchSink
{
public:
    void hit(HitRow row) override { hits(std::vector<HitRow>{std::move(row)}); }
    void failure(const Failure &f) override
    {
        events.push_back({Recorded::Failed, f.location, f.description, {}, {}, f.step});
    }
    void fileStarted(int index, int count, const QString &path) override
    {
        events.push_back({Recorded::Started, path, QString::number(index), QString::number(count), {}});
    }
    void hits(std::vector<HitRow> rows) override
    {
        for (HitRow &r : rows)
            events.push_back({Recorded::Hit, r.file, r.text, r.table, r.field});
    }

    std::vector<HitRow> hitRows() const;
    std::vector<Failure> failures() const;

    std::vector<Recorded> events;
};

} // namespace quarrow::test
