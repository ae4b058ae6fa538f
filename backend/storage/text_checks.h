#pragma once
// Checks on a document's text before the backend replaces it.
#include <string_view>

#include "common/text.h"  // is_valid_utf8

namespace kelvra {

// True when `text` is one JSON value with optional surrounding white space, by the same
// grammar the page's JSON.parse accepts: any \uXXXX escape (lone surrogates included),
// numbers of any magnitude, no byte-order mark, no comments, no trailing commas. Text that
// is not valid UTF-8 is rejected. Nesting depth is unlimited (no recursion).
bool is_json_text(std::string_view text);

}  // namespace kelvra
