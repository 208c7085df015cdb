#pragma once

#include <QString>
#include <QStringList>

namespace quarrow {

class SettingsStore;

// The key of the "Snapshot" settings value.
inline QString sampleKey()
{
    return QStringLiteral("lanterns");
}

// Adds the key's codes to the text's Windows-1252 codes, wrapping above 255 by
// subtracting 255. The result has as many characters as the text. Throws
// RuntimeError("Overflow") for a text longer than 32,767 characters, the
// limit of the format's 16-bit counters.
QString ScrambleText(const QString &text, const QString &key);
QString UnscrambleText(const QString &text, const QString &key);

// Records the files of programFolder/Samples as the sample list in the
// settings value "Snapshot" (scrambled, paths joined by "|").
void RecordSampleFiles(SettingsStore &settings, const QString &programFolder);

// True when some entry of the list equals the text exactly (case-sensitive).
bool ListContainsText(const QStringList &list, const QString &text);

// The recorded sample files to append to a list that holds `listed`: the
// paths of "Snapshot" in their recorded order, less those that no longer
// exist and those already listed. An absent value names no file. Throws
// RuntimeError("Overflow") for a value longer than 32,767 characters.
QStringList LoadSampleFiles(const SettingsStore &settings, const QStringList &listed);

} // namespace quarrow
