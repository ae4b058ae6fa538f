#pragma once
// Checks and cleaning for names that reach Git command lines or come back from them.
#include <string>
#include <string_view>

namespace kelvra {

// Checks a user-supplied value that will be passed to Git as one positional argument and
// returns the text to pass: the value with surrounding white space trimmed. The check
// applies to that trimmed text, exactly what Git receives, so " --force" is refused like
// "--force". Rejects a value that is blank, starts with "-" (Git would read it as an
// option), or holds a control character (U+0000-U+001F, U+007F-U+009F), by throwing
// CommandError("Invalid " + label). Pass the returned text to Git, never `value` itself.
[[nodiscard]] std::string validate_git_arg(std::string_view value, std::string_view label);

// A reference's display name: trimmed, then stripped of every leading "refs/heads/", then
// of every leading "refs/remotes/" (in that order).
std::string clean_ref_name(std::string_view text);

}  // namespace kelvra
