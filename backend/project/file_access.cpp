#include "project/file_access.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "git/git_runner.h"
#include "project/file_text.h"
#include "project/path_safety.h"

namespace kelvra {
namespace {

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A Git run whose failure to start counts as a failed run.
std::optional<CapturedOutput> run_quietly(const std::string& repo,
                                          const std::vector<std::string>& args) {
  try {
    return run_git_output(repo, args);
  } catch (const CommandError&) {
    return std::nullopt;
  }
}

// The committed text of `path`, or "" when HEAD has no such file (new file, no commit
// yet) or Git cannot run. A blob over the preview limit is refused before it is loaded.
std::string committed_text(const std::string& repo, const std::string& path) {
  const std::string object = "HEAD:" + path;
  const auto size = run_quietly(repo, {"cat-file", "-s", object});
  if (size && size->success) {
    const std::string digits = trim_ascii(size->out);
    std::uint64_t bytes = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
    if (ec == std::errc() && bytes > kPreviewLimit) throw CommandError(kFileTooLargeText);
  }
  const auto shown = run_quietly(repo, {"show", object});
  if (!shown || !shown->success) return {};
  if (shown->out.size() > kPreviewLimit) throw CommandError(kFileTooLargeText);
  return utf8_lossy(shown->out);
}

}  // namespace

std::string read_project_file(const std::string& root_path, const std::string& relative_path) {
  const std::string root = normalize_root(root_path);
  const std::string path = ensure_inside_root(root, relative_path);
  if (!is_regular_file(path)) throw CommandError("Selected path is not a file");
  return read_file_lossy(path);
}

ProjectFilePair project_file_pair(const std::string& root_path, const std::string& relative_path,
                                  const std::optional<std::string>& old_relative_path) {
  const std::string root = normalize_root(root_path);
  const auto repo = find_git_root(root);
  if (!repo) throw CommandError("Project is not a git repository");
  // Both paths must name a file: "HEAD:" with an empty path, "." or ".." would show a
  // tree listing or a commit instead of a file's text.
  check_file_path(relative_path);
  const std::string path = ensure_inside_root(*repo, relative_path);
  const std::string& old_path = old_relative_path ? *old_relative_path : relative_path;
  check_file_path(old_path);

  ProjectFilePair pair;
  pair.path = relative_path;
  pair.old_content = committed_text(*repo, old_path);
  if (is_regular_file(path)) pair.new_content = read_file_lossy(path);
  return pair;
}

}  // namespace kelvra
