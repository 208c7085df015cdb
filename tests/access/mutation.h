#pragma once

#include <QByteArray>

#include <atomic>

namespace quarrow::mutation {

// What the mutation tests (mutation_test.cpp, query_mutation_test.cpp)
// share: a time budget, a watchdog and the ways a seed file is damaged.

// How long each test damages files; a case still running after the limit
// is a hang.
constexpr qint64 kBudgetMs = 40000;
constexpr int kCaseLimitSeconds = 15;

// The case under way: a test bumps gCase and names the case in gCaseName
// before each; watchdog() (run on a thread of its own until gDone) aborts the
// process when one case runs longer than the limit.
extern std::atomic<int> gCase;
extern std::atomic<bool> gDone;
extern char gCaseName[256];
void watchdog();

// A damaged copy of `seed`, fixed by `caseSeed`: bits flipped (anywhere, or
// past the first 256 bytes), cut short, or part of a page overwritten.
QByteArray mutate(const QByteArray &seed, quint32 caseSeed, int pageSize);

} // namespace quarrow::mutation
