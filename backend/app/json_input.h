#pragma once
// JSON that arrives from outside (a page's call, a line of `invoke --stdin`).
#include <cstddef>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/excerpt.h"  // json_excerpt, text_excerpt
#include "common/json.h"

namespace kelvra {

// Arrays and objects may nest this deep, no deeper: deeper input is refused while it is
// parsed, before anything recursive (copying, printing, freeing) walks it.
inline constexpr int kMaxJsonDepth = 512;

// Why a text is not acceptable JSON: the parser's message (cut short, since it quotes what
// it read last, which can be the whole input) or "nested deeper than 512 levels". Callers
// say what the text was.
class InvalidJson : public CommandError {
 public:
  using CommandError::CommandError;
};

// Parses `text` in time linear in its length, however many keys its objects have (a repeated
// key keeps its first place and its last value); throws InvalidJson when it is not one JSON
// value or nests too deep.
Json parse_input_json(std::string_view text);

}  // namespace kelvra
