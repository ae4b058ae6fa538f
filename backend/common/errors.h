#pragma once
#include <stdexcept>
#include <string>

namespace kelvra {

// A failure that reaches the page (or the command line) as its bare text.
class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& text) : std::runtime_error(text) {}
};

// The operating system's wording of an error number, with the number in parentheses,
// e.g. "No such file or directory (os error 2)".
std::string os_error_text(int err);

// Throws CommandError(os_error_text(err)).
[[noreturn]] void throw_os_error(int err);

}  // namespace kelvra
