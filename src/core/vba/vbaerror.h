#pragma once

#include "failure.h"

#include <QString>

namespace quarrow {

// A VBA project that cannot be read: a compressed container, dir stream or
// compound file whose lengths, offsets or records do not hold together. The
// description says which structure is broken and where.
class VbaError : public RuntimeError
{
public:
    explicit VbaError(QString description) : RuntimeError(std::move(description)) {}
};

} // namespace quarrow
