#pragma once

#include <functional>

namespace quarrow {

class UserPrompts;

// Creates the database reader and throws (RuntimeError, with a number where
// one applies) when it cannot be created.
using ProviderProbe = std::function<void()>;

// True when the reader can be created. Otherwise false, after explaining a
// missing reader ("provider cannot be found" in the description, or number
// 3706) and offering its download pages; any other failure gives false
// without a word. Never throws.
bool DatabaseProviderAvailable(UserPrompts &prompts, const ProviderProbe &probe);

} // namespace quarrow
