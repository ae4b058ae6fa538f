#pragma once
// Picking a version number out of a program's --version (or similar) output.
#include <optional>
#include <string>
#include <string_view>

namespace kelvra {

// The first version-like token of `text`: a run that starts with an ASCII digit, continues
// over ASCII digits, ASCII letters, "+", "-" and ".", and holds at least two dots
// ("2.0.14", "1.2.3-beta.1", "1.2.3.4", also "1.2." with its trailing dot). Nothing when no
// such run exists ("version 12.5"). `text` is UTF-8.
std::optional<std::string> extract_semver(std::string_view text);

}  // namespace kelvra
