#include "project/path_safety.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "common/errors.h"

namespace kelvra {
namespace {

constexpr const char* kOutside = "Path is outside the project root";

bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Component-wise: /a/b is under /a but /a/bc is not.
bool is_under(const std::string& path, const std::string& base) {
  if (path == base) return true;
  if (base == "/") return true;
  return path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
         path[base.size()] == '/';
}

}  // namespace

std::string ensure_inside_root(const std::string& base, const std::string& relative) {
  if (relative.find('\0') != std::string::npos) throw CommandError("Invalid path");
  if (!relative.empty() && relative.front() == '/') throw CommandError(kOutside);
  if (has_parent_component(relative)) throw CommandError(kOutside);

  std::string joined = base;
  if (!relative.empty()) {
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += relative;
  }
  struct stat st;
  if (stat(joined.c_str(), &st) != 0) return joined;  // nothing there (or a dangling link)

  std::unique_ptr<char, decltype(&std::free)> canonical(realpath(joined.c_str(), nullptr),
                                                        &std::free);
  if (!canonical) throw_os_error(errno);
  if (!is_under(canonical.get(), base)) throw CommandError(kOutside);
  return joined;
}

}  // namespace kelvra
