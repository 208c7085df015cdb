#pragma once

#include <QString>

namespace quarrow {

// One match: the database file, the whole text in which the term was found,
// the table, query, module or form it came from, and the field or a marker
// such as "SQL View". The tick mark is the user's; the search never sets it.
struct HitRow
{
    QString file;
    QString text;
    QString table;
    QString field;
    bool ticked = false;

    bool operator==(const HitRow &) const = default;
};

} // namespace quarrow
