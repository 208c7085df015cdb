#pragma once

#include <QString>
#include <QStringView>

namespace quarrow {

// Appends `text` as a JSON string literal (quotes included). Characters that
// JSON cannot hold raw are escaped; lone surrogates become \uXXXX escapes so
// that the output stays valid UTF-8.
void appendJsonString(QStringView text, QString &out);

} // namespace quarrow
