#pragma once

#include <QByteArray>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <vector>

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

// Damages each seed in turn, round after round, until `timer` passes
// `budgetMs`, and hands every damaged copy to `check` (false: something
// escaped it), naming each case after `label` for the watchdog. Returns
// how many cases ran.
int damageSeeds(const std::vector<QByteArray> &seeds, const char *label, const QElapsedTimer &timer, qint64 budgetMs,
                const std::function<bool(const QByteArray &)> &check);

} // namespace quarrow::mutation
