#pragma once
// Git repositories in temporary folders for backend tests.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace kelvra::testing {

// Runs git in `cwd`, records a test failure when it does not succeed, returns its output.
std::string git_ok(const std::string& cwd, const std::vector<std::string>& args);

// Runs `f` where file permissions bind: directly for an ordinary user, in a forked child
// switched to user and group "nobody" (65534) when the tests run as root. Returns what
// `f` returned.
std::string without_root(const std::function<std::string()>& f);

// A repository with branch main and a local identity, initially without commits.
class TempRepo : public TempDir {
 public:
  TempRepo();
  // Writes a file relative to the repository root.
  void write(std::string_view rel, std::string_view content) const;
  void git(const std::vector<std::string>& args) const { git_ok(path(), args); }
  void commit_all(const std::string& message = "commit") const;
};

}  // namespace kelvra::testing
