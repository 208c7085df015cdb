#pragma once

#include <QString>
#include <QStringList>

namespace quarrow {

// The lines of a text file read as Windows-1252, one character per byte, with
// no encoding detection (a byte-order mark stays part of the first line).
// Lines end at CR LF, LF or CR; an empty file is one empty line. The whole
// file is read before anything is returned. Throws RuntimeError naming the
// file when it cannot be read.
QStringList ReadTextFileLines(const QString &path);

// The terms of a term-list file: every line that is not blank, unchanged.
// A line is blank when only spaces remain (a line of tabs is a term).
// Throws RuntimeError("File not found") for a missing file, and as
// ReadTextFileLines for an unreadable one.
QStringList readTermListFile(const QString &path);

} // namespace quarrow
