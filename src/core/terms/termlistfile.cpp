/*
 * Reads a file into lines of text and filters those lines into a term list. ReadTextFileLines
 * opens the path without blocking, rejects anything that is not a regular file, reads every byte,
 * and hands the bytes to textLines. textLines picks one encoding for the whole file and splits at
 * line ends. readTermListFile checks that the path exists before reading.
 */
#include "termlistfile.h"

#include "cp1252.h"
#include "failure.h"
#include "paths.h"

#include "nativepath.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarrow {

namespace {

// Pure ASCII returns false without decoding, so the UTF-8 check runs only when some byte is 0x80
// or above.
bool isUtf8BeyondAscii(QByteArrayView bytes)
{
    bool beyondAscii = false;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            beyondAscii = true;
            break;
        }
    }
    if (!beyondAscii)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes); // decoding sets the error flag
    return !decoder.hasError();
}

QStringList textLines(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    const bool bom = text.startsWith("\xef\xbb\xbf");
    if (bom)
        text = text.sliced(3);
    // The encoding is chosen once for the whole text, so one invalid UTF-8 sequence anywhere in a
    // file without a byte-order mark sends every line to Windows-1252.
    const bool utf8 = bom || isUtf8BeyondAscii(text);
    auto decode = [utf8](QByteArrayView line) {
        return utf8 ? QString::fromUtf8(line) : fromCp1252(line.toByteArray());
    };

    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.append(decode(text.sliced(start, i - start)));
        // A CR directly followed by LF ends one line, not two: "a\r\nb" gives "a", "b", while
        // "a\r\rb" gives "a", "", "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Text after the last line end becomes the final line, and a trailing line end adds no empty
    // line. Empty input still gives one empty line.
    if (start < text.size() || lines.isEmpty())
        lines.append(decode(text.sliced(start)));
    return lines;
}

} // namespace

QStringList ReadTextFileLines(const QString &path)
{
    auto fail = [&path](const QString &cause) {
        return RuntimeError(displayPath(path) + QStringLiteral(": ") + cause);
    };
    // Not blocking: a pipe or device opens at once and is refused below
    // instead of waiting for a writer.
    const int fd = ::open(toNativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw fail(QString::fromLocal8Bit(std::strerror(errno)));
    QFile file;
    // With AutoCloseHandle the QFile owns the descriptor, so the throws below still close it.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw fail(QStringLiteral("not a regular file"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fail(file.errorString());
    return textLines(bytes);
}

QStringList readTermListFile(const QString &path)
{
    if (!PathExists(path))
        throw RuntimeError(QStringLiteral("File not found"));
    QStringList terms;
    for (const QString &line : ReadTextFileLines(path)) {
        bool blank = true;
        for (QChar c : line) {
            if (c != QLatin1Char(' ')) {
                blank = false;
                break;
            }
        }
        if (!blank)
            terms.append(line);
    }
    return terms;
}

} // namespace quarrow
