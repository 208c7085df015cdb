// bench_matcher: how long a TermMatcher takes to build for large term lists,
// how much memory it holds and how fast it scans.
//   bench_matcher [--dense-bytes N] [KIND...]
//                                    one line per kind (default: all kinds),
//                                    with N bytes for full rows (default: the
//                                    matcher's own)
//   bench_matcher --write KIND FILE  writes the kind's terms as a UTF-8 list
// Kinds: latin50k, short100k, cjk100k, mixed100k, and 1, 20, 1000 (short
// Latin words that occur nowhere, for the scan speed of small lists).
#include "search/termmatcher.h"

#include <QFile>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using namespace quarrow;

namespace {

// A word of `length` characters drawn from [first, first + count).
QString word(QRandomGenerator &random, int length, char32_t first, int count)
{
    QString w;
    for (int i = 0; i < length; ++i)
        w.append(QString::fromUcs4(std::u32string(1, first + random.bounded(count)).data(), 1));
    return w;
}

// Ideographs drawn from a skewed range: common ones often, rare ones seldom,
// as in real lists of names and words.
QString cjkWord(QRandomGenerator &random, int length)
{
    QString w;
    for (int i = 0; i < length; ++i) {
        const double x = random.generateDouble();
        w.append(QChar(static_cast<char16_t>(0x4E00 + static_cast<int>(x * x * 20900))));
    }
    return w;
}

QString mixedWord(QRandomGenerator &random)
{
    const int length = 2 + random.bounded(8);
    switch (random.bounded(8)) {
    case 0:
        return word(random, length + 3, U'a', 26);
    case 1:
        return word(random, length, U'\u0430', 32); // Cyrillic
    case 2:
        return word(random, length, U'\u03B1', 25); // Greek
    case 3:
        return word(random, length, U'\u0627', 26); // Arabic
    case 4:
        return word(random, length, U'\uAC00', 11172); // Hangul syllables
    case 5:
        return word(random, length, U'\u30A1', 90); // Katakana
    case 6:
        return word(random, 1 + length / 3, U'\U0001F600', 80); // emoji
    default:
        return cjkWord(random, length) + word(random, 3, U'A', 26);
    }
}

QStringList terms(const std::string &kind)
{
    QRandomGenerator random(8);
    QStringList list;
    if (kind == "latin50k") {
        for (int i = 0; i < 50000; ++i)
            list.append(word(random, 5 + random.bounded(8), U'a', 26));
    } else if (kind == "short100k") {
        for (int i = 0; i < 100000; ++i)
            list.append(QStringLiteral("zq%1xv").arg(i, 6, 10, QLatin1Char('0')));
    } else if (kind == "cjk100k") {
        for (int i = 0; i < 100000; ++i)
            list.append(cjkWord(random, 2 + random.bounded(5)));
    } else if (kind == "mixed100k") {
        for (int i = 0; i < 100000; ++i)
            list.append(mixedWord(random));
    } else {
        const int n = std::stoi(kind);
        for (int i = 0; i < n; ++i)
            list.append(QStringLiteral("zq%1xv").arg(i, 5, 10, QLatin1Char('0')));
    }
    return list;
}

// Values such as a table holds: Latin text with some other scripts mixed in.
std::vector<QString> sampleValues()
{
    QRandomGenerator random(3);
    std::vector<QString> values;
    for (int i = 0; i < 200000; ++i) {
        QString v;
        const int words = 1 + random.bounded(8);
        for (int w = 0; w < words; ++w) {
            if (random.bounded(20) == 0)
                v += mixedWord(random);
            else
                v += word(random, 2 + random.bounded(8), U'a', 26);
            v += QLatin1Char(' ');
        }
        values.push_back(v);
    }
    return values;
}

long rssKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field) + 1));
    }
    return 0;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void measure(const std::string &kind, const std::vector<QString> &values, size_t denseBytes)
{
    const QStringList list = terms(kind);
    const long before = rssKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    TermMatcher matcher(list, CaseMode::IgnoreCase, denseBytes);
    const double build = seconds(start);
    const long held = rssKb("VmRSS:") - before;

    TermMatcher::Scan scan(matcher);
    size_t units = 0, rows = 0;
    const auto scanStart = std::chrono::steady_clock::now();
    for (const QString &v : values) {
        units += v.size();
        rows += !scan.match(v).empty();
    }
    const double scanSeconds = seconds(scanStart);
    std::printf("%-10s %7lld terms  build %7.3f s  held %6ld MB  peak %6ld MB  scan %7.1f MB/s  "
                "(%zu of %zu values hit; %d of %d states dense)\n",
                kind.c_str(), static_cast<long long>(list.size()), build, held / 1024,
                rssKb("VmHWM:") / 1024, units * 2 / 1e6 / scanSeconds, rows, values.size(),
                matcher.denseStateCount(), matcher.stateCount());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        QFile file(QString::fromLocal8Bit(argv[3]));
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        for (const QString &t : terms(argv[2]))
            file.write(t.toUtf8() + '\n');
        return 0;
    }
    std::vector<std::string> kinds;
    size_t denseBytes = TermMatcher::kDenseTableBytes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dense-bytes") == 0 && i + 1 < argc)
            denseBytes = std::stoull(argv[++i]);
        else
            kinds.emplace_back(argv[i]);
    }
    if (kinds.empty())
        kinds = {"1", "20", "1000", "latin50k", "short100k", "cjk100k", "mixed100k"};
    const std::vector<QString> values = sampleValues();
    for (const std::string &kind : kinds)
        measure(kind, values, denseBytes);
    return 0;
}
