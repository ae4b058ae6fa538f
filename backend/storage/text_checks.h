#pragma once
// Checks on a document's text before the backend replaces it.
#include <string_view>

namespace kelvra {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points
// above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// True when `text` is one JSON value with optional surrounding white space, by the same
// grammar the page's JSON.parse accepts: any \uXXXX escape (lone surrogates included),
// numbers of any magnitude, no byte-order mark, no comments, no trailing commas. Text that
// is not valid UTF-8 is rejected. Nesting depth is unlimited (no recursion).
bool is_json_text(std::string_view text);

}  // namespace kelvra
