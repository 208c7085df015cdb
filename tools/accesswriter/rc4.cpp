#include "rc4.h"

#include <array>
#include <utility>

namespace quarrow {

void rc4Apply(const QByteArray &key, char *data, qsizetype length)
{
    std::array<quint8, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    quint8 j = 0;
    for (int i = 0; i < 256; ++i) {
        j = quint8(j + s[i] + quint8(key[i % key.size()]));
        std::swap(s[i], s[j]);
    }
    quint8 a = 0;
    quint8 b = 0;
    for (qsizetype n = 0; n < length; ++n) {
        a = quint8(a + 1);
        b = quint8(b + s[a]);
        std::swap(s[a], s[b]);
        data[n] = char(quint8(data[n]) ^ s[quint8(s[a] + s[b])]);
    }
}

} // namespace quarrow
