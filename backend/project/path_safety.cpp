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
constexpr const char* kInvalid = "Invalid path";

// True when `pred` holds for any "/"-separated component of `path` (empty ones included).
template <typename Pred>
bool any_component(std::string_view path, Pred pred) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (pred(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

bool has_parent_component(std::string_view path) {
  return any_component(path, [](std::string_view part) { return part == ".."; });
}

// True when every component is empty or "." ("", ".", "./", ".//." ...): the path names
// the base itself.
bool names_base(std::string_view path) {
  return !any_component(path, [](std::string_view part) { return !part.empty() && part != "."; });
}

// The checks that need only the text: NUL, absolute, "..".
void check_text(const std::string& relative) {
  if (relative.find('\0') != std::string::npos) throw CommandError(kInvalid);
  if (!relative.empty() && relative.front() == '/') throw CommandError(kOutside);
  if (has_parent_component(relative)) throw CommandError(kOutside);
}

// Component-wise: /a/b is under /a but /a/bc is not.
bool is_under(const std::string& path, const std::string& base) {
  if (path == base) return true;
  if (base == "/") return true;
  return path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
         path[base.size()] == '/';
}

}  // namespace

void check_file_path(const std::string& relative) {
  check_text(relative);
  if (names_base(relative)) throw CommandError(kInvalid);
}

std::string ensure_inside_root(const std::string& base, const std::string& relative) {
  check_text(relative);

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
