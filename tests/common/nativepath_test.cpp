#include "nativepath.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <random>

namespace quarrow {
namespace {

struct NameCase
{
    const char *bytes;
    const char16_t *text;
    // How people see it, when it differs from the text.
    const char *shown = nullptr;
};

TEST(NativePathTest, NamesDecodeToTextAndBack)
{
    const NameCase cases[] = {
        {"plain.mdb", u"plain.mdb"},
        {"caf\xC3\xA9.mdb", u"caf\u00E9.mdb"},
        {"caf\xE9.mdb", u"caf\xDCE9.mdb", "caf\\xE9.mdb"},
        // A cut sequence, an overlong slash and an encoded surrogate are bytes, not text.
        {"a\xE2\x82", u"a\xDCE2\xDC82", "a\\xE2\\x82"},
        {"\xC0\xAF", u"\xDCC0\xDCAF", "\\xC0\\xAF"},
        {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80", "\\xED\\xB2\\x80"},
        {"\xF0\x9F\x98\x80.accdb", u"\U0001F600.accdb"},
        {"-x\nnew\xFFline", u"-x\nnew\xDCFFline", "-x\nnew\\xFFline"},
    };
    for (const NameCase &c : cases) {
        const QByteArray bytes(c.bytes);
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(fromNativePath(bytes), text) << c.bytes;
        EXPECT_EQ(toNativePath(text), bytes) << c.bytes;
        EXPECT_EQ(hasEscapedBytes(text), c.shown != nullptr) << c.bytes;
        EXPECT_EQ(displayPath(text), c.shown ? QString::fromLatin1(c.shown) : text) << c.bytes;
    }
}

TEST(NativePathTest, EveryByteStringSurvivesTheRoundTrip)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(0, 12);
    // Bytes drawn mostly from the ranges where UTF-8 goes wrong.
    const unsigned char alphabet[] = {'a',  '/',  0x80, 0xBF, 0xC2, 0xC3, 0xE2,
                                      0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x9F};
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        for (int n = length(random); n > 0; --n)
            bytes += char(alphabet[pick(random)]);
        const QString text = fromNativePath(bytes);
        ASSERT_EQ(toNativePath(text), bytes);
        ASSERT_EQ(fromNativePath(toNativePath(text)), text);
        // Valid UTF-8 decodes exactly as Qt decodes it.
        if (!hasEscapedBytes(text)) {
            ASSERT_EQ(text, QString::fromUtf8(bytes));
        }
    }
}

} // namespace
} // namespace quarrow
