// The text functions. A Null text gives Null; a count or a position is a
// Long, checked before it is used: Invalid procedure call for a negative
// one, Overflow past a Long, Invalid use of Null for Null.

#include "jetimplementations.h"
#include "jetvalues.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace quarrow::jet {

namespace {

constexpr int64_t kLongMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kLongMax = std::numeric_limits<int32_t>::max();

int64_t longOf(sqlite3_value *v)
{
    return wholeOf(v, kLongMin, kLongMax);
}

// A count of characters: a Long of 0 or more.
int64_t countOf(sqlite3_value *v)
{
    const int64_t n = longOf(v);
    if (n < 0)
        invalidCall();
    return n;
}

// A text of `n` copies of `c`, refused past the longest text rather than
// allocated.
QString repeated(QChar c, int64_t n)
{
    if (n > kLongestText)
        outOfStringSpace();
    return QString(qsizetype(n), c);
}

// Leading and trailing spaces (only spaces, as VBA trims) cut off in one
// pass: removing one at a time costs a copy of the rest each.
QString trimmed(const QString &t, bool leading, bool trailing)
{
    qsizetype from = 0;
    qsizetype to = t.size();
    while (leading && from < to && t[from] == QLatin1Char(' '))
        ++from;
    while (trailing && to > from && t[to - 1] == QLatin1Char(' '))
        --to;
    return t.mid(from, to - from);
}

Qt::CaseSensitivity comparison(int argc, sqlite3_value **argv, int at)
{
    // 0 (vbBinaryCompare) tells case apart; the default and 1 do not.
    return argc > at && numberOf(argv[at]) == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

} // namespace

void jetLeft(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(argv[0]).left(qsizetype(countOf(argv[1]))));
}

void jetRight(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(argv[0]).right(qsizetype(countOf(argv[1]))));
}

void jetMid(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const int64_t start = longOf(argv[1]);
    if (start < 1)
        invalidCall();
    const qsizetype length = argc > 2 ? qsizetype(countOf(argv[2])) : -1;
    resultText(ctx, textOf(argv[0]).mid(qsizetype(start - 1), length));
}

void jetLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, textOf(argv[0]).size());
}

void jetInStr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // InStr([start,] text, sought[, compare]): a first argument that is
    // text is the text itself.
    int64_t start = 1;
    int i = 0;
    if (argc >= 3 && !isText(argv[0])) {
        start = longOf(argv[0]);
        if (start < 1)
            invalidCall();
        i = 1;
    }
    if (isNull(argv[i]) || isNull(argv[i + 1]))
        return sqlite3_result_null(ctx);
    const qsizetype at = textOf(argv[i]).indexOf(textOf(argv[i + 1]), qsizetype(start - 1), comparison(argc, argv, i + 2));
    sqlite3_result_int64(ctx, at + 1);
}

void jetInStrRev(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const QString text = textOf(argv[0]);
    const int64_t start = argc > 2 && !isNull(argv[2]) ? longOf(argv[2]) : -1;
    if (start == 0 || start < -1)
        invalidCall();
    const QString find = textOf(argv[1]);
    // The match must end by `start`.
    const qsizetype from = start == -1 ? text.size() : std::min(qsizetype(start), text.size());
    if (find.size() > from)
        return sqlite3_result_int64(ctx, 0);
    const qsizetype at = text.left(from).lastIndexOf(find, -1, comparison(argc, argv, 3));
    sqlite3_result_int64(ctx, at + 1);
}

void jetTrim(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, trimmed(textOf(argv[0]), true, true));
}

void jetLTrim(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, trimmed(textOf(argv[0]), true, false));
}

void jetRTrim(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, trimmed(textOf(argv[0]), false, true));
}

void jetUCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(argv[0]).toUpper());
}

void jetLCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(argv[0]).toLower());
}

void jetReplace(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    if (isNull(argv[1]) || isNull(argv[2]))
        invalidNull();
    QString text = textOf(argv[0]);
    const QString find = textOf(argv[1]);
    const QString with = textOf(argv[2]);
    // Nothing to find leaves the text as it is (Qt would insert `with`
    // between every two characters).
    if (find.isEmpty())
        return resultText(ctx, text);
    // The result's length is known before it is built.
    if (with.size() > find.size() &&
        text.size() + text.count(find, Qt::CaseInsensitive) * (with.size() - find.size()) > kLongestText)
        outOfStringSpace();
    resultText(ctx, text.replace(find, with, Qt::CaseInsensitive));
}

void jetSpace(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, repeated(QLatin1Char(' '), countOf(argv[0])));
}

void jetString(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const int64_t n = countOf(argv[0]);
    // A code past 255 is taken modulo 256, as VBA documents.
    const QString c = isText(argv[1]) ? textOf(argv[1]).left(1) : QString(QChar(int(longOf(argv[1]) & 0xFF)));
    if (c.isEmpty())
        invalidCall();
    resultText(ctx, repeated(c[0], n));
}

void jetChr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const int64_t code = longOf(argv[0]);
    if (code < 0 || code > 0xFFFF)
        invalidCall();
    resultText(ctx, QString(QChar(char16_t(code))));
}

void jetAsc(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const QString t = textOf(argv[0]);
    if (t.isEmpty())
        invalidCall();
    sqlite3_result_int(ctx, t[0].unicode());
}

void jetStrComp(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const int c = QString::compare(textOf(argv[0]), textOf(argv[1]), comparison(argc, argv, 2));
    sqlite3_result_int(ctx, c < 0 ? -1 : c > 0 ? 1 : 0);
}

void jetStrConv(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const QString text = textOf(argv[0]);
    switch (longOf(argv[1])) {
    case 1:
        return resultText(ctx, text.toUpper());
    case 2:
        return resultText(ctx, text.toLower());
    case 3: {
        // Proper case: a letter after a space, tab or line break starts a word.
        QString out = text.toLower();
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (i == 0 || out[i - 1] == QLatin1Char(' ') || out[i - 1] == QLatin1Char('\t') ||
                out[i - 1] == QLatin1Char('\n') || out[i - 1] == QLatin1Char('\r'))
                out[i] = out[i].toUpper();
        }
        return resultText(ctx, out);
    }
    default:
        throw VbaError("StrConv with this conversion is not supported yet.");
    }
}

void jetCStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(argv[0]));
}

} // namespace quarrow::jet
