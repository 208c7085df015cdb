#pragma once

#include <QIcon>

namespace quarrow {

// The program's icon, painted: a magnifying glass over a database drum.
// Needs a QGuiApplication.
QIcon programIcon();

} // namespace quarrow
