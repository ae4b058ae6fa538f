#include "project/file_access.h"

#include <sys/stat.h>

#include <future>
#include <optional>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "git/git_runner.h"
#include "process/cancel_token.h"
#include "project/file_text.h"
#include "project/path_safety.h"

namespace kelvra {
namespace {

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The committed text of `path`, or "" when HEAD has no such file (new file, no commit
// yet) or Git cannot run. One `git show`, stopped as soon as its output passes the preview
// limit, so that a huge blob is never held whole.
std::string committed_text(const std::string& repo, const std::string& path) {
  CancelToken too_large;
  std::size_t received = 0;
  RunOptions options;
  options.cancel = &too_large;
  options.on_output = [&](OutputStream stream, std::string_view piece) {
    if (stream != OutputStream::Out) return;
    received += piece.size();
    if (received > kPreviewLimit) too_large.cancel();
  };
  std::optional<CapturedOutput> shown;
  try {
    shown = run_git_output(repo, {"show", "HEAD:" + path}, options);
  } catch (const Cancelled&) {
    throw CommandError(kFileTooLargeText);
  } catch (const CommandError&) {
    return {};  // Git cannot start
  }
  if (!shown->success) return {};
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

  // The work-tree file is read while Git runs.
  auto new_content = std::async(std::launch::async, [&path] {
    return is_regular_file(path) ? read_file_lossy(path) : std::string();
  });
  ProjectFilePair pair;
  pair.path = relative_path;
  try {
    pair.old_content = committed_text(*repo, old_path);
  } catch (...) {
    new_content.wait();
    throw;
  }
  pair.new_content = new_content.get();
  return pair;
}

}  // namespace kelvra
