#pragma once

#include "access/secrettext.h"

#include <QStringView>

#include <mutex>
#include <vector>

namespace quarrow {

// The passwords the user has given, for the life of a program: each
// protected file is tried with all of them, in the order they were given,
// before anyone is asked for another. They live in memory only, as
// SecretTexts, and are overwritten when the keeper is cleared or destroyed.
// Thread-safe: workers take snapshots while the user adds more.
class PasswordKeeper
{
public:
    // Adds a password at the end; the empty text and one already kept are
    // ignored.
    void add(QStringView password);
    // How many are kept; a number taken with a snapshot tells later whether
    // any was added since.
    int count() const;
    // A copy of every password, in order, and their number.
    std::vector<SecretText> snapshot() const;
    // Forgets (and overwrites) every password.
    void clear();

private:
    mutable std::mutex mMutex;
    std::vector<SecretText> mPasswords;
};

} // namespace quarrow
