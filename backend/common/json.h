#pragma once
// JSON type used everywhere: records keep the key order in which they are built.
#include <nlohmann/json.hpp>

namespace kelvra {
using Json = nlohmann::ordered_json;
}  // namespace kelvra
