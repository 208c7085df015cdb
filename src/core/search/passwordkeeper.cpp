/*
 * Keeps the given passwords in one vector of SecretTexts; each method holds the mutex while it
 * touches the vector, so threads adding, counting, copying and clearing never interleave.
 */
#include "passwordkeeper.h"

#include <algorithm>

namespace quarrow {

void PasswordKeeper::add(QStringView password)
{
    if (password.isEmpty())
        return;
    SecretText secret(password);
    std::lock_guard lock(mMutex);
    if (std::find(mPasswords.begin(), mPasswords.end(), secret) == mPasswords.end())
        mPasswords.push_back(std::move(secret));
}

int PasswordKeeper::count() const
{
    std::lock_guard lock(mMutex);
    return int(mPasswords.size());
}

std::vector<SecretText> PasswordKeeper::snapshot() const
{
    std::lock_guard lock(mMutex);
    // The copy is made under the lock, so a worker keeps a whole list after the lock is released.
    return mPasswords;
}

void PasswordKeeper::clear()
{
    std::lock_guard lock(mMutex);
    // Each SecretText overwrites its characters as it goes.
    mPasswords.clear();
}

} // namespace quarrow
