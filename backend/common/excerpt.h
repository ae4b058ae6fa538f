#pragma once
// Values quoted back in error texts. An error text quotes only the start of a value (a
// 10 MB command name must not make a 10 MB error), and never a character that cuts or
// breaks it: an error's text travels as a C string (std::exception::what(), the webview's
// error message), which a NUL would end early.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.h"

namespace kelvra {

// How many bytes of a value an error text quotes, unless told otherwise.
inline constexpr std::size_t kExcerptLimit = 80;

// `text` as an error text quotes it: invalid UTF-8 replaced by U+FFFD, control characters
// (C0 and DEL) written as JSON writes them (\n, \t, \u0000 ...), at most `limit` bytes of
// whole characters and escapes, followed by "…" when cut. Reads no more of `text` than it
// shows. Short printable text comes back as it is: "Unknown storage type: " + excerpt.
std::string text_excerpt(std::string_view text, std::size_t limit = kExcerptLimit);

// The start of `value`'s JSON text, at most `limit` bytes (whole UTF-8 characters), followed
// by "…" when it was cut. Reads no more of `value` than it prints.
std::string json_excerpt(const Json& value, std::size_t limit = kExcerptLimit);

}  // namespace kelvra
