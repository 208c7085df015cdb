#pragma once

#include "failure.h"

#include <QString>

namespace quarrow {

// A failure of the Access reader. The description names the file and the
// cause in plain words; the kind lets callers and tests tell causes apart.
// It never holds a database password.
class AccessError : public RuntimeError
{
public:
    enum class Kind {
        NotFound,      // the file does not exist
        Unreadable,    // the file exists but cannot be opened or read
        NotAccess,     // the bytes are not an Access database
        Damaged,       // an Access database whose structures are broken
        Password,      // protected by a database password, and no password given fits
        Encrypted,     // encrypted with a password (ACE), and no password given fits or the scheme is not supported
        NoSuchTable,   // the cursor names a table the file does not have
        Syntax,        // the cursor's SQL text is not one the reader understands
        Unsupported,   // an object the reader cannot give rows for (a linked table)
        Changed,       // the file changed (shrank, grew, was rewritten) while it was read
    };

    AccessError(Kind kind, QString description);

    Kind kind() const { return mKind; }
    // The file is protected by a password and none of those given fits (or
    // none was given): another password may open it.
    bool isPasswordRefusal() const { return mKind == Kind::Password || mKind == Kind::Encrypted; }

    // "<what is wrong>" about the file at `path`, as a Damaged failure.
    static AccessError damaged(const QString &path, const QString &what);

private:
    Kind mKind;
};

} // namespace quarrow
