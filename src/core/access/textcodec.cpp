#include "textcodec.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "cp1252.h"

namespace quarrow {

namespace {

bool isDoubleByte(uint16_t codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

QByteArray decoderName(uint16_t codePage)
{
    switch (codePage) {
    case 932: return QByteArrayLiteral("Shift_JIS");
    case 936: return QByteArrayLiteral("GBK");
    case 949: return QByteArrayLiteral("windows-949");
    case 950: return QByteArrayLiteral("Big5");
    default: return QByteArrayLiteral("windows-") + QByteArray::number(codePage);
    }
}

} // namespace

TextCodec::TextCodec(bool jet3, uint16_t codePage) : mJet3(jet3), mCodePage(codePage)
{
    for (int i = 0; i < 256; ++i)
        mSingleByte[i] = cp1252ToUnicode(uint8_t(i));
    if (!jet3 || codePage == 1252 || codePage == 0)
        return;
    QStringDecoder probe(decoderName(codePage).constData());
    if (!probe.isValid()) {
        mCodePage = 1252;
        return;
    }
    if (isDoubleByte(codePage)) {
        mDecoder = std::make_unique<QStringDecoder>(decoderName(codePage).constData());
        return;
    }
    for (int i = 0; i < 256; ++i) {
        const char byte = char(i);
        const QString decoded = probe(QByteArrayView(&byte, 1));
        mSingleByte[i] = decoded.size() == 1 ? decoded.at(0).unicode() : u'\xFFFD';
    }
}

void TextCodec::append(const uint8_t *data, size_t length, QString &out) const
{
    if (mJet3)
        appendJet3(data, length, out);
    else
        appendJet4Text(data, length, out);
}

void TextCodec::appendJet3(const uint8_t *data, size_t length, QString &out) const
{
    if (mDecoder) {
        // A fresh state per value: a cut double-byte character must not leak
        // into the next value.
        mDecoder->resetState();
        out += (*mDecoder)(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(length)));
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + qsizetype(length));
    QChar *dest = out.data() + start;
    for (size_t i = 0; i < length; ++i)
        dest[i] = QChar(mSingleByte[data[i]]);
}

namespace {

// Widens the one-byte characters at `data` up to the next zero byte (or the
// end), sixteen at a time where it can; returns how many it wrote.
size_t widenRun(const uint8_t *data, size_t length, QChar *dest)
{
    size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    while (length - i >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + i + 8),
                         _mm_unpackhi_epi8(bytes, zero));
        i += 16;
    }
#endif
    for (; i < length && data[i] != 0; ++i)
        dest[i] = QChar(char16_t(data[i]));
    return i;
}

} // namespace

void appendJet4Text(const uint8_t *data, size_t length, QString &out)
{
    if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        // Compressed: one byte per character, a zero byte toggles to two-byte
        // characters and back.
        const qsizetype start = out.size();
        out.resize(start + qsizetype(length));
        QChar *dest = out.data() + start;
        qsizetype written = 0;
        bool compressed = true;
        size_t i = 2;
        while (i < length) {
            if (data[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                const size_t run = widenRun(data + i, length - i, dest + written);
                written += qsizetype(run);
                i += run;
            } else if (i + 1 < length) {
                dest[written++] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
                i += 2;
            } else {
                break;
            }
        }
        out.resize(start + written);
        return;
    }
    const qsizetype count = qsizetype(length / 2);
    if (count == 0)
        return; // an empty value may come with no bytes at all (null data)
    const qsizetype start = out.size();
    out.resize(start + count);
    QChar *dest = out.data() + start;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    std::memcpy(dest, data, size_t(count) * 2);
#else
    for (qsizetype i = 0; i < count; ++i)
        dest[i] = QChar(char16_t(data[2 * i] | (data[2 * i + 1] << 8)));
#endif
}

} // namespace quarrow
