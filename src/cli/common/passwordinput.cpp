/*
 * Gets passwords from two sources, a password file and the controlling terminal, and keeps each
 * plain copy short-lived: the buffers are handed to wipeBytes and cleared once a SecretText has
 * been built from them. To read from the terminal, echo is turned off through termios. The
 * previous settings are kept in file-level state, so that signal handlers, installed only while
 * the line is read, can put the terminal back before the process ends.
 */
#include "passwordinput.h"

#include "failure.h"
#include "output/hitformat.h"

#include <QFile>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace quarrow {

namespace {

// Overwrites a QString's characters, when it holds the only reference to them.
void wipeString(QString &text)
{
    // A shared QString still has other owners reading the same characters, so it is only released,
    // not overwritten.
    if (!text.isDetached())
        return text.clear();
    wipeBytes(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void wipeArray(QByteArray &bytes)
{
    if (bytes.isDetached())
        wipeBytes(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// The terminal as it was before echo was turned off, for the signal handler.
int gTerminal = -1;
// Filled by tcgetattr in askPasswordOnTerminal. gTerminal is set only after that call succeeds, so
// the handler never writes back settings that were not read.
struct termios gSaved;

// Echo is restored first. Then the default action is put back and the signal raised again, so the
// process ends as it would have without this handler.
void restoreAndRaise(int signal)
{
    if (gTerminal >= 0)
        ::tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

std::vector<SecretText> readPasswordFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(QStringLiteral("%1: the password file cannot be read (%2).")
                               .arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // A read error after a successful open still throws, but the partly read bytes are wiped
    // first.
    const bool failed = file.error() != QFileDevice::NoError;
    const QString error = file.errorString();
    file.close();
    if (failed) {
        wipeArray(bytes);
        throw RuntimeError(QStringLiteral("%1: the password file cannot be read (%2).").arg(path, error));
    }
    std::vector<SecretText> passwords;
    qsizetype start = 0;
    // Splits on LF. For "ab\r\n\ncd" the first pass finds end 3, drops the CR and keeps "ab". The
    // empty second line is skipped, and "cd" runs to the end of the bytes without an LF.
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        if (stop > start) {
            QString line = QString::fromUtf8(bytes.constData() + start, stop - start);
            passwords.emplace_back(line);
            wipeString(line);
        }
        start = end + 1;
    }
    wipeArray(bytes);
    return passwords;
}

bool haveTerminal()
{
    // O_NOCTTY keeps the open from making the device the controlling terminal; the descriptor is
    // only probed and closed again.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<SecretText> askPasswordOnTerminal(const QString &prompt)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const QByteArray shown = visibleText(prompt).toUtf8();
    (void)!::write(fd, shown.constData(), size_t(shown.size()));

    struct termios quiet;
    // On a descriptor that is not a terminal tcgetattr fails; the line is still read, with echo
    // and signal handlers left as they were.
    const bool isTerminal = ::tcgetattr(fd, &gSaved) == 0;
    using Handler = void (*)(int);
    Handler previousInt = SIG_DFL, previousTerm = SIG_DFL, previousHup = SIG_DFL;
    if (isTerminal) {
        gTerminal = fd;
        previousInt = std::signal(SIGINT, restoreAndRaise);
        previousTerm = std::signal(SIGTERM, restoreAndRaise);
        previousHup = std::signal(SIGHUP, restoreAndRaise);
        quiet = gSaved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the newline, so the cursor moves on after the hidden password.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }

    // Byte by byte up to the line's end, into a buffer that is wiped.
    std::string line;
    line.reserve(256);
    bool ended = false;
    for (;;) {
        char c;
        const ssize_t got = ::read(fd, &c, 1);
        // A read cut short by a handled signal is retried rather than taken as the end of input.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ended = true;
            break;
        }
        if (c == '\n')
            break;
        // With 256 reserved, the 257th byte copies the line into a 512-byte buffer, and the old
        // buffer is overwritten before the swap.
        if (line.size() == line.capacity()) {
            // Grow by hand, so that no copy is left behind unwiped.
            std::string bigger;
            bigger.reserve(line.capacity() * 2);
            bigger = line;
            wipeBytes(line.data(), line.size());
            line.swap(bigger);
        }
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();

    // Settings and handlers are put back before the descriptor is closed, whatever ended the loop.
    if (isTerminal) {
        ::tcsetattr(fd, TCSAFLUSH, &gSaved);
        gTerminal = -1;
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
        std::signal(SIGHUP, previousHup);
    }
    ::close(fd);

    std::optional<SecretText> password;
    // The end of input with nothing typed gives none. Enter alone gives an empty password, and
    // text cut off by the end of input is still returned.
    if (!(ended && line.empty())) {
        QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
        password.emplace(text);
        wipeString(text);
    }
    wipeBytes(line.data(), line.size());
    return password;
}

} // namespace quarrow
