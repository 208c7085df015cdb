#include "damage.h"

#include <QRandomGenerator>

namespace quarrow {

QByteArray truncatedCopy(const QByteArray &file, qsizetype length)
{
    return file.left(std::max<qsizetype>(0, length));
}

QByteArray bitFlippedCopy(const QByteArray &file, int count, quint32 seed, qsizetype keep)
{
    QByteArray out = file;
    if (out.size() <= keep)
        return out;
    QRandomGenerator random(seed);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = keep + qsizetype(random.bounded(quint64(out.size() - keep)));
        out[at] = char(quint8(out[at]) ^ (1u << random.bounded(8)));
    }
    return out;
}

QByteArray overwrittenCopy(const QByteArray &file, qsizetype offset, qsizetype length, char fill)
{
    QByteArray out = file;
    for (qsizetype i = offset; i < offset + length && i < out.size(); ++i)
        out[i] = fill;
    return out;
}

QByteArray nonDatabaseFile(qsizetype size, bool binary, quint32 seed)
{
    QByteArray out;
    out.reserve(size);
    if (!binary) {
        const QByteArray line = "This is a plain text file, not an Access database.\r\n";
        while (out.size() < size)
            out += line;
        return out.left(size);
    }
    QRandomGenerator random(seed);
    while (out.size() < size)
        out.append(char(random.bounded(256)));
    return out;
}

} // namespace quarrow
