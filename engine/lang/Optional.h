#pragma once

#include <optional>

namespace lang {

// A value and a presence flag: tested as a boolean, cleared by reset().
template <typename T>
using optional = std::optional<T>;

using std::nullopt;

}  // namespace lang
