#include "git/git_args.h"

#include "common/errors.h"
#include "common/text.h"

namespace kelvra {
namespace {

// True for C0 controls, DEL and the C1 controls (U+0080-U+009F, encoded C2 80..C2 9F).
bool has_control_character(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

void strip_prefixes(std::string_view& s, std::string_view prefix) {
  while (s.substr(0, prefix.size()) == prefix) s.remove_prefix(prefix.size());
}

}  // namespace

std::string validate_git_arg(std::string_view value, std::string_view label) {
  std::string trimmed = trim_unicode(value);
  // The NUL check is part of the control-character test.
  if (trimmed.empty() || trimmed.front() == '-' || has_control_character(trimmed)) {
    throw CommandError("Invalid " + std::string(label));
  }
  return trimmed;
}

std::string clean_ref_name(std::string_view text) {
  const std::string trimmed = trim_unicode(text);
  std::string_view rest = trimmed;
  strip_prefixes(rest, "refs/heads/");
  strip_prefixes(rest, "refs/remotes/");
  return std::string(rest);
}

}  // namespace kelvra
