#include "jetcollation.h"

#include "access/valuetext.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quarrow {

namespace {

// The weight Windows' word sort gives a character it sets apart (0 for the
// others): such a character is left out of the comparison of the rest and
// counts only where all else ties. Access's General order is that sort; the
// weights order the set-apart characters among themselves.
uint8_t setApartWeight(char16_t c)
{
    if (c < 0x80) {
        if (c == u'\'')
            return 0x80;
        if (c == u'-')
            return 0x82;
        // Control characters, but for tab to carriage return: those are
        // white space, sorted after the space.
        if (c >= 0x01 && c <= 0x08)
            return uint8_t(c + 2);
        if (c >= 0x0E && c <= 0x1F)
            return uint8_t(c - 3);
        return c == 0x7F ? 0x1D : 0;
    }
    switch (c) {
    case 0xFF07: // fullwidth apostrophe
        return 0x80;
    case 0x07F4: // NKo high and low tone apostrophes
    case 0x07F5:
        return 0x81;
    case 0xFE63: // small and fullwidth hyphen-minus
    case 0xFF0D:
        return 0x82;
    case 0x207B: // superscript and subscript minus, minus sign
    case 0x208B:
    case 0x2212:
        return 0x83;
    case 0x058A: // Armenian hyphen, hyphen
    case 0x2010:
        return 0x84;
    case 0x2011: // non-breaking hyphen
        return 0x85;
    case 0x2027: // hyphenation point
        return 0x86;
    case 0x2043: // hyphen bullet
        return 0x87;
    case 0x2012: // figure dash
        return 0x88;
    case 0x2013: // en dash
        return 0x89;
    case 0x2014: // em dash and its vertical and small forms
    case 0xFE31:
    case 0xFE32:
    case 0xFE58:
        return 0x90;
    case 0x2015: // horizontal bar
        return 0x92;
    case 0x301C: // wave dash
        return 0x93;
    case 0x3030: // wavy dash
        return 0x94;
    default:
        return 0;
    }
}

// White space and ASCII punctuation in the order Access gives them, all
// right after the space. ICU's root order differs (tab to carriage return
// before the space, then _ - , ; : ! ? . ' " ( ) [ ] { } @ * / \ & # % ` ^
// + < = > | ~ $); + < = > stay where ICU has them, after all punctuation and
// before the digits, as in Access.
const char16_t kPunctuation[] = u"\u00A0\t\n\v\f\r!\"#$%&()*,./:;?@[\\]^_`{|}~";

// Letters Access takes as two, equal to them in every respect ("Straße" =
// "STRASSE"); ICU's root order has them only beside the two (þ after z).
const char16_t kExpansions[] = u"&ss=ß&ae=æ&AE=Æ&oe=œ&OE=Œ&th=þ&TH=Þ";

// ICU rules placing kPunctuation after the space, each character quoted,
// and kExpansions.
std::u16string tailoringRules()
{
    std::u16string rules = u"&' '";
    for (const char16_t *c = kPunctuation; *c; ++c) {
        rules += u"<'";
        rules += *c;
        rules += u'\'';
    }
    return rules + kExpansions;
}

// What every connection's collator starts from, built once per process and
// kept to its end.
struct SharedCollation
{
    UCollator *collator = nullptr; // cloned for each connection, never used itself
    // For each ASCII character: its rank in the collator's order, equal
    // characters (a, A) sharing one; 0 when ICU ignores it or it is set apart.
    std::array<uint8_t, 128> rank{};
    std::array<uint8_t, 128> setApart{}; // setApartWeight() of each ASCII character
};

// The ASCII ranks, taken from the collator itself so that comparing two
// ASCII texts by rank gives exactly the order ICU gives them. Every ASCII
// character is one collation element with the common secondary weight
// (there is no contraction or expansion among them), so the sequence of
// ranks decides; the test suite checks this on every pair.
void rankAscii(SharedCollation &shared)
{
    static const UChar empty = 0;
    std::vector<char16_t> chars;
    for (char16_t c = 0; c < 0x80; ++c) {
        shared.setApart[c] = setApartWeight(c);
        if (!shared.setApart[c] && ucol_strcoll(shared.collator, &c, 1, &empty, 0) != 0)
            chars.push_back(c);
    }
    std::stable_sort(chars.begin(), chars.end(), [&](char16_t a, char16_t b) {
        return ucol_strcoll(shared.collator, &a, 1, &b, 1) < 0;
    });
    uint8_t rank = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 || ucol_strcoll(shared.collator, &chars[i - 1], 1, &chars[i], 1) != 0)
            ++rank;
        shared.rank[chars[i]] = rank;
    }
}

// Null when ICU cannot build the collator.
const SharedCollation *buildSharedCollation()
{
    const std::u16string rules = tailoringRules();
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    // Secondary strength: accents count, case does not. Normalization on, so
    // that "é" and "e" + combining acute compare equal.
    UCollator *collator = ucol_openRules(rules.data(), int32_t(rules.size()), UCOL_ON,
                                         UCOL_SECONDARY, &where, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return nullptr;
    }
    auto *shared = new SharedCollation;
    shared->collator = collator;
    rankAscii(*shared);
    return shared;
}

const SharedCollation *sharedCollation()
{
    static const SharedCollation *const shared = buildSharedCollation();
    return shared;
}

UCollator *cloneCollator(const UCollator *collator)
{
    UErrorCode status = U_ZERO_ERROR;
#if U_ICU_VERSION_MAJOR_NUM >= 71
    UCollator *copy = ucol_clone(collator, &status);
#else
    UCollator *copy = ucol_safeClone(collator, nullptr, nullptr, &status);
#endif
    if (U_FAILURE(status)) {
        ucol_close(copy);
        return nullptr;
    }
    return copy;
}

bool isAscii(const unsigned char *p, int n)
{
    uint64_t bits = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        bits |= word;
    }
    for (; i < n; ++i)
        bits |= p[i];
    return (bits & 0x8080808080808080ull) == 0;
}

// A set-apart character as one number: the count of the other characters
// before it, then its weight; comparing these numbers one by one orders
// texts by where their set-apart characters stand, then by which they are.
uint64_t setApartKey(uint64_t kept, uint8_t weight)
{
    return kept << 8 | weight;
}

// The set-apart characters of an ASCII text, one key after the other; 0
// after the last, so that a text with fewer sorts first.
class AsciiSetApart
{
public:
    AsciiSetApart(const SharedCollation &shared, const unsigned char *text, int size)
        : mWeights(shared.setApart), mText(text), mSize(size)
    {
    }
    uint64_t next()
    {
        while (mAt < mSize) {
            const uint8_t weight = mWeights[mText[mAt++]];
            if (weight)
                return setApartKey(mKept, weight);
            ++mKept;
        }
        return 0;
    }

private:
    const std::array<uint8_t, 128> &mWeights;
    const unsigned char *mText;
    int mSize;
    int mAt = 0;
    uint64_t mKept = 0;
};

// One connection's collator and the buffers its comparisons reuse.
class JetCollator
{
public:
    JetCollator(const SharedCollation &shared, UCollator *collator)
        : mShared(shared), mCollator(collator)
    {
    }
    ~JetCollator() { ucol_close(mCollator); }
    JetCollator(const JetCollator &) = delete;
    JetCollator &operator=(const JetCollator &) = delete;

    int compare(const unsigned char *a, int na, const unsigned char *b, int nb)
    {
        if (na == nb && std::memcmp(a, b, size_t(na)) == 0)
            return 0;
        if (isAscii(a, na) && isAscii(b, nb))
            return compareAscii(a, na, b, nb);
        return compareUnicode(a, na, b, nb);
    }

private:
    // A text in UTF-16 without its set-apart characters, and their keys.
    struct Split
    {
        std::vector<UChar> text;
        std::vector<uint64_t> setApart;
    };

    int compareAscii(const unsigned char *a, int na, const unsigned char *b, int nb) const
    {
        const std::array<uint8_t, 128> &rank = mShared.rank;
        int i = 0;
        int j = 0;
        while (true) {
            while (i < na && !rank[a[i]])
                ++i;
            while (j < nb && !rank[b[j]])
                ++j;
            if (i == na || j == nb)
                break;
            if (rank[a[i]] != rank[b[j]])
                return rank[a[i]] < rank[b[j]] ? -1 : 1;
            ++i;
            ++j;
        }
        if (i != na || j != nb)
            return i != na ? 1 : -1;
        AsciiSetApart x(mShared, a, na);
        AsciiSetApart y(mShared, b, nb);
        while (true) {
            const uint64_t kx = x.next();
            const uint64_t ky = y.next();
            if (kx != ky)
                return kx < ky ? -1 : 1;
            if (!kx)
                return 0;
        }
    }

    int compareUnicode(const unsigned char *a, int na, const unsigned char *b, int nb)
    {
        split(a, na, mSplit[0]);
        split(b, nb, mSplit[1]);
        const std::vector<UChar> &x = mSplit[0].text;
        const std::vector<UChar> &y = mSplit[1].text;
        const UCollationResult order =
            ucol_strcoll(mCollator, x.data(), int32_t(x.size()), y.data(), int32_t(y.size()));
        if (order != UCOL_EQUAL)
            return order == UCOL_LESS ? -1 : 1;
        const std::vector<uint64_t> &kx = mSplit[0].setApart;
        const std::vector<uint64_t> &ky = mSplit[1].setApart;
        if (kx == ky)
            return 0;
        return std::lexicographical_compare(kx.begin(), kx.end(), ky.begin(), ky.end()) ? -1 : 1;
    }

    // UTF-8 (a malformed sequence read as U+FFFD, as SQLite may hold any
    // bytes) into UTF-16 without the set-apart characters.
    static void split(const unsigned char *utf8, int size, Split &out)
    {
        out.text.resize(size_t(size) + 1); // never more UTF-16 units than bytes
        out.setApart.clear();
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(out.text.data(), int32_t(out.text.size()), &length,
                             reinterpret_cast<const char *>(utf8), size, 0xFFFD, nullptr, &status);
        if (U_FAILURE(status))
            length = 0;
        size_t kept = 0;
        for (int32_t i = 0; i < length; ++i) {
            const UChar c = out.text[size_t(i)];
            if (const uint8_t weight = setApartWeight(c))
                out.setApart.push_back(setApartKey(kept, weight));
            else
                out.text[kept++] = c;
        }
        out.text.resize(kept);
    }

    const SharedCollation &mShared;
    UCollator *mCollator;
    Split mSplit[2];
};

// A value's text as StrComp takes it: text as stored, a number in its VB
// text form.
QByteArray textOf(sqlite3_value *v)
{
    QString number;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        appendInteger(sqlite3_value_int64(v), number);
        return number.toUtf8();
    case SQLITE_FLOAT:
        appendDouble(sqlite3_value_double(v), number);
        return number.toUtf8();
    default:
        return QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                          sqlite3_value_bytes(v));
    }
}

void strcollJet(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const QByteArray a = textOf(argv[0]);
    const QByteArray b = textOf(argv[1]);
    const int order =
        static_cast<JetCollator *>(sqlite3_user_data(ctx))
            ->compare(reinterpret_cast<const unsigned char *>(a.constData()), int(a.size()),
                      reinterpret_cast<const unsigned char *>(b.constData()), int(b.size()));
    sqlite3_result_int(ctx, order < 0 ? -1 : order > 0 ? 1 : 0);
}

int compareJet(void *collator, int n1, const void *p1, int n2, const void *p2)
{
    return static_cast<JetCollator *>(collator)->compare(
        static_cast<const unsigned char *>(p1), n1, static_cast<const unsigned char *>(p2), n2);
}

void destroyJet(void *collator)
{
    delete static_cast<JetCollator *>(collator);
}

} // namespace

void registerJetCollation(sqlite3 *db)
{
    const SharedCollation *shared = sharedCollation();
    if (!shared)
        return;
    UCollator *own = cloneCollator(shared->collator);
    if (!own)
        return;
    auto *collator = new JetCollator(*shared, own);
    // SQLite frees the collator with the connection; on failure it is left
    // to us. The function shares it and dies with the same connection.
    if (sqlite3_create_collation_v2(db, "JET", SQLITE_UTF8, collator, compareJet, destroyJet) !=
        SQLITE_OK) {
        delete collator;
        return;
    }
    sqlite3_create_function_v2(db, "jet_strcoll", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, collator,
                               strcollJet, nullptr, nullptr, nullptr);
}

} // namespace quarrow
