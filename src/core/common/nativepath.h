#pragma once

#include <QByteArray>
#include <QString>

namespace quarrow {

// Linux file names are bytes, and not every name is valid UTF-8 (an old zip
// archive or share often holds Windows-1252 names such as "caf\xE9.mdb").
// Paths travel through the program as QString without losing a byte: valid
// UTF-8 becomes its characters, and each byte that is not part of valid UTF-8
// becomes the lone surrogate U+DC80..U+DCFF of the same low byte. Every
// conversion between the file system and QString goes through this pair.
//
// fromNativePath(toNativePath(s)) == s for every s that fromNativePath gave,
// and toNativePath(fromNativePath(b)) == b for every byte string b.
QString fromNativePath(const char *bytes, qsizetype length);
inline QString fromNativePath(const QByteArray &bytes)
{
    return fromNativePath(bytes.constData(), bytes.size());
}
QByteArray toNativePath(const QString &path);

// Whether the path holds escaped bytes (a name that is not valid UTF-8).
bool hasEscapedBytes(const QString &path);

// A path for people to read: each escaped byte shown as \xE9 (two upper-case
// hex digits), everything else unchanged.
QString displayPath(const QString &path);

} // namespace quarrow
