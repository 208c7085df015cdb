/*
 * Stores the list of sample files as one scrambled settings text and reads it back as the paths
 * still worth adding. RecordSampleFiles lists the Samples folder, joins the full paths with "|"
 * and saves them scrambled under "Snapshot". LoadSampleFiles unscrambles that value with the same
 * key, splits it and filters the pieces. Both directions share one loop, so a change to one
 * combine rule needs the matching change to the other.
 */
#include "samplefiles.h"

#include "cp1252.h"
#include "failure.h"
#include "files/folderscan.h"
#include "paths.h"
#include "settingsstore.h"

namespace quarrow {

namespace {

template <typename Combine>
QString scramble(const QString &text, const QString &key, Combine combine)
{
    if (text.size() > 32767)
        throw RuntimeError(QStringLiteral("Overflow"));
    if (key.isEmpty())
        throw RuntimeError(QStringLiteral("Invalid procedure call or argument"));
    QString result;
    result.reserve(text.size());
    qsizetype p = 0;
    for (QChar ch : text) {
        const int a = unicodeToCp1252(ch.unicode());
        const int k = unicodeToCp1252(key.at(p).unicode());
        // The key repeats: with a three-character key, text positions 0, 1, 2, 3 use key
        // characters 0, 1, 2, 0.
        p = (p + 1) % key.size();
        result.append(QChar(cp1252ToUnicode(static_cast<unsigned char>(combine(a, k)))));
    }
    return result;
}

} // namespace

QString ScrambleText(const QString &text, const QString &key)
{
    return scramble(text, key, [](int a, int k) {
        const int v = a + k;
        // Example: codes 200 and 100 sum to 300, which is above 255, giving 45; UnscrambleText
        // turns 45 - 100 = -55, plus 255, back into 200.
        return v > 255 ? v - 255 : v;
    });
}

QString UnscrambleText(const QString &text, const QString &key)
{
    return scramble(text, key, [](int a, int k) {
        const int v = a - k;
        return v <= 0 ? v + 255 : v;
    });
}

void RecordSampleFiles(SettingsStore &settings, const QString &programFolder)
{
    const QString folder = programFolder + QStringLiteral("/Samples");
    QString text;
    for (const QString &name : ListFilesInFolder(folder))
        text += folder + QLatin1Char('/') + name + QLatin1Char('|');
    if (!text.isEmpty())
        text.chop(1);
    settings.SaveSetting(QStringLiteral("Snapshot"), ScrambleText(text, sampleKey()));
}

bool ListContainsText(const QStringList &list, const QString &text)
{
    return list.contains(text, Qt::CaseSensitive);
}

QStringList LoadSampleFiles(const SettingsStore &settings, const QStringList &listed)
{
    // An absent value hands back "False", which unscrambles to no path.
    const QString raw = settings.GetSetting(QStringLiteral("Snapshot"), false);
    const QString text = UnscrambleText(raw, sampleKey());
    QStringList added;
    if (text.isEmpty())
        return added;
    for (const QString &piece : text.split(QLatin1Char('|'))) {
        // A piece is kept only while it exists and is in neither the caller's list nor the pieces
        // already taken, so repeats collapse to their first occurrence.
        if (PathExists(piece) && !ListContainsText(listed, piece) &&
            !ListContainsText(added, piece))
            added.append(piece);
    }
    return added;
}

} // namespace quarrow
