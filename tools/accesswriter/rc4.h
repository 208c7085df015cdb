#pragma once

#include <QByteArray>

namespace quarrow {

// RC4 keystream applied to `data` in place (encryption and decryption are
// the same operation). Used for the header mask and the Jet page encoding.
void rc4Apply(const QByteArray &key, char *data, qsizetype length);

} // namespace quarrow
