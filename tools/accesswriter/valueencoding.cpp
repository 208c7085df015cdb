/*
 * Converts single values into the bytes a row stores: dates as a day count plus a fraction of a
 * day, text as UTF-16LE, compressed text or code-page bytes, decimals as a sign byte and an
 * unscaled integer, currency as a scaled integer, and GUIDs. The functions stand alone. Those that
 * can fail return an empty result and set the error string, except parseCurrency, which returns
 * nullopt.
 */
#include "valueencoding.h"

#include "bytes.h"

#include <QRegularExpression>
#include <QStringEncoder>

namespace quarrow {

DateTimeValue accessDate(QDate date, int hour, int minute, int second)
{
    // One day before the epoch at 06:00 gives day -1 and fraction 0.25, so -1.25. Two days after
    // it at noon gives 2.5.
    const qint64 day = QDate(1899, 12, 30).daysTo(date);
    const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before the epoch the time of day counts away from zero.
    return {day >= 0 ? double(day) + fraction : double(day) - fraction};
}

namespace {

QByteArray plainText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

} // namespace

QByteArray encodeJetText(const QString &text, bool allowCompression)
{
    QByteArray plain = plainText(text);
    // A single character cannot get shorter, because the compressed form's two-byte marker alone
    // costs as much as its plain form.
    if (!allowCompression || text.size() < 2)
        return plain;
    QByteArray packed("\xFF\xFE", 2);
    packed.reserve(text.size() + 8);
    bool compressedMode = true;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u & 0xFF) == 0)
            return plain;
        const bool fits = u <= 0xFF;
        if (fits != compressedMode) {
            packed.append('\0');
            compressedMode = fits;
        }
        packed.append(char(u & 0xFF));
        if (!fits)
            packed.append(char(u >> 8));
    }
    // "abc" packs to FF FE 61 62 63, five bytes against six plain, so the packed form wins. When
    // the lengths are equal, the plain form is kept.
    return packed.size() < plain.size() ? packed : plain;
}

QByteArray encodeDecimal(const QString &text, int precision, int scale, QString *error)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([-+]?)(\\d*)(?:\\.(\\d*))?\\s*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty())) {
        *error = QStringLiteral("'%1' is not a decimal number").arg(text);
        return {};
    }
    QString fraction = match.captured(3);
    // Trailing zeros beyond the scale carry no value and are dropped, so "1.500" fits scale 1 as
    // fraction "5".
    while (fraction.size() > scale && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > scale) {
        *error = QStringLiteral("'%1' has more than %2 decimals").arg(text).arg(scale);
        return {};
    }
    // The fraction is padded to exactly scale digits, which makes the integer unscaled: "12.5"
    // with scale 2 becomes "1250". Leading zeros are then stripped so they do not count against
    // precision.
    QString digits =
        match.captured(2) + fraction + QString(scale - fraction.size(), QLatin1Char('0'));
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    // A limit of 28 digits keeps the value below 10^28, which is under 2^96, so the first word
    // written below is always zero.
    if (digits.size() > precision || digits.size() > 28) {
        *error = QStringLiteral("'%1' has more than %2 digits").arg(text).arg(precision);
        return {};
    }
    unsigned __int128 value = 0;
    for (QChar d : digits)
        value = value * 10 + unsigned(d.digitValue());
    QByteArray out(17, '\0');
    // A negative zero is stored with a clear sign byte.
    out[0] = (match.captured(1) == QStringLiteral("-") && value != 0) ? char(0x80) : char(0);
    for (int word = 0; word < 4; ++word) {
        const quint32 part = quint32(value >> (32 * (3 - word)));
        bytes::put32(out.data() + 1 + 4 * word, part);
    }
    return out;
}

QByteArray encodeGuid(const QUuid &uuid)
{
    QByteArray out(16, '\0');
    bytes::put32(out.data(), uuid.data1);
    bytes::put16(out.data() + 4, uuid.data2);
    bytes::put16(out.data() + 6, uuid.data3);
    for (int i = 0; i < 8; ++i)
        out[8 + i] = char(uuid.data4[i]);
    return out;
}

std::optional<CurrencyValue> parseCurrency(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([-+]?)(\\d+)(?:\\.(\\d{0,4}))?\\s*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch() || match.captured(2).size() > 15)
        return std::nullopt;
    QString fraction = match.captured(3);
    // Padding the fraction to four digits scales it: "12.3" gives 12*10000 + 3000 = 123000.
    fraction += QString(4 - fraction.size(), QLatin1Char('0'));
    qint64 value = match.captured(2).toLongLong() * 10000 + fraction.toLongLong();
    if (match.captured(1) == QStringLiteral("-"))
        value = -value;
    return CurrencyValue{value};
}

QByteArray encodeCodePageText(const QString &text, quint16 codePage, QString *error)
{
    QStringEncoder encoder(QStringLiteral("windows-%1").arg(codePage).toLatin1().constData());
    // Code page 1252 is always converted by hand, even when the system has a converter. Any other
    // code page needs a working system converter.
    if (codePage == 1252 || !encoder.isValid()) {
        if (codePage != 1252) {
            *error = QStringLiteral("code page %1 is not available").arg(codePage);
            return {};
        }
        // Windows-1252 by hand: Latin-1 plus the 0x80..0x9F block.
        static const char16_t high[32] = {
            0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
        QByteArray out;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            int byte = -1;
            // ASCII and U+00A0..U+00FF use their own code as the byte. Other characters are looked
            // up in the 0x80..0x9F block, where zero entries match no character.
            if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
                byte = u;
            for (int i = 0; i < 32 && byte < 0; ++i)
                if (high[i] == u && u != 0)
                    byte = 0x80 + i;
            if (byte < 0) {
                *error = QStringLiteral("'%1' cannot be written in code page 1252").arg(c);
                return {};
            }
            out.append(char(byte));
        }
        return out;
    }
    QByteArray out = encoder(text);
    if (encoder.hasError())
        *error = QStringLiteral("text cannot be written in code page %1").arg(codePage);
    return out;
}

} // namespace quarrow
