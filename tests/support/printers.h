/*
 * Gives GoogleTest readable output for QString, HitRow and Failure through PrintTo overloads, each
 * found by argument-dependent lookup in its type's namespace: QString's in the global one, the
 * project types' in quarrow. Fields are separated by bars.
 */
#pragma once

// Readable GoogleTest messages for the project's value types.

#include "failure.h"
#include "search/hitrow.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace quarrow {

inline void PrintTo(const HitRow &r, std::ostream *os)
{
    *os << "{" << r.file.toStdString() << " | " << r.text.toStdString() << " | "
        << r.table.toStdString() << " | " << r.field.toStdString() << "}";
}

inline void PrintTo(const Failure &f, std::ostream *os)
{
    *os << "{" << f.location.toStdString() << "| " << f.step << " | " << f.description.toStdString()
        << "}";
}

} // namespace quarrow
