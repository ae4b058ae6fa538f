#include "agents/semver.h"

namespace kelvra {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool in_run(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
         c == '.';
}

}  // namespace

// Scanning bytes gives the same answer as scanning characters: every byte of a multi-byte
// UTF-8 character is >= 0x80, so it neither starts nor continues a run.
std::optional<std::string> extract_semver(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    if (!is_digit(text[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    int dots = 0;
    while (end < text.size() && in_run(text[end])) {
      if (text[end] == '.') ++dots;
      ++end;
    }
    if (dots >= 2) return std::string(text.substr(start, end - start));
    // Every later start inside this run ends where it ends and holds no more dots, so none
    // of them can succeed either: continue after the run. This keeps long digit runs
    // linear.
    start = end;
  }
  return std::nullopt;
}

}  // namespace kelvra
