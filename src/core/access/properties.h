#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>

namespace quarrow {

// The "ResultType" of each calculated column, read from a table's property
// blob (MSysObjects.LvProp, "MR2" format): column name (lower case) to the
// stored type code of the expression's result. Unknown or damaged blobs give
// an empty map.
std::map<QString, uint8_t> calculatedResultTypes(const uint8_t *blob, size_t length);

} // namespace quarrow
