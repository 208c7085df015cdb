#pragma once

// Damaged and foreign files for robustness tests of readers.

#include <QByteArray>

namespace quarrow {

// The first `length` bytes of `file` (a cut-off copy).
QByteArray truncatedCopy(const QByteArray &file, qsizetype length);

// `file` with `count` single bits flipped at positions chosen by `seed`
// (the same seed gives the same positions), never inside the first `keep` bytes.
QByteArray bitFlippedCopy(const QByteArray &file, int count, quint32 seed, qsizetype keep = 0);

// `file` with the bytes from `offset` onward, for `length` bytes, set to `fill`.
QByteArray overwrittenCopy(const QByteArray &file, qsizetype offset, qsizetype length, char fill);

// A file that is not a database: `size` bytes of text, or of pseudo-random
// bytes when `binary`, with no Access header.
QByteArray nonDatabaseFile(qsizetype size, bool binary, quint32 seed = 1);

} // namespace quarrow
