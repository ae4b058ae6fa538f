#pragma once
// Environment variables changed for one test and restored when the guard goes away.
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace kelvra::testing {

class EnvGuard {
 public:
  EnvGuard() = default;
  // Sets (or, with nullopt, unsets) one variable at once.
  EnvGuard(const std::string& name, const std::optional<std::string>& value) { set(name, value); }
  ~EnvGuard() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        ::setenv(name.c_str(), old->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  // Sets `name` to `value` (unsets it for nullopt). The value it had before the first
  // change through this guard comes back when the guard is destroyed.
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kelvra::testing
