#pragma once
// A fresh folder under the system's temporary directory for one test, removed with
// everything in it.
#include <string>
#include <string_view>

namespace kelvra::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Canonical, so that it compares equal to what realpath and Git report.
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

 private:
  std::string path_;
};

// Writes `content` to `path`, creating missing parent folders.
void write_file(const std::string& path, std::string_view content);

}  // namespace kelvra::testing
