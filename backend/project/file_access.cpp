#include "project/file_access.h"

#include <sys/stat.h>

#include <exception>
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

// Whether check_file_path accepts `relative`.
bool is_file_path(const std::string& relative) {
  try {
    check_file_path(relative);
    return true;
  } catch (const CommandError&) {
    return false;
  }
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The committed text of `path`, or "" when HEAD has no such file (new file, no commit
// yet, a folder there) or Git cannot run. One `git cat-file blob`, stopped as soon as its
// output passes the preview limit, so that a huge blob is never held whole. (It shows a
// file's bytes as `git show` does, and refuses a folder, where `git show` would list it.)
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
    shown = run_git_output(repo, {"cat-file", "blob", "HEAD:" + path}, options);
  } catch (const Cancelled&) {
    throw CommandError(kFileTooLargeText);
  } catch (const CommandError&) {
    return {};  // Git cannot start
  }
  if (!shown->success) return {};
  if (shown->out.size() > kPreviewLimit) throw CommandError(kFileTooLargeText);
  return utf8_lossy(std::move(shown->out));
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
  const std::string& old_path = old_relative_path ? *old_relative_path : relative_path;
  // Starting a Git process is most of the time here, so the committed text is asked for
  // while another Git finds the repository. "HEAD:<path>" names the same file from any
  // folder of the repository, except for a path starting with "./", which Git takes from
  // the folder it runs in: that one waits for the repository's top folder. Only a path
  // that passes the checks below goes to Git early; otherwise the checks report it.
  std::future<std::string> early_old;
  if (!old_path.starts_with("./") && is_file_path(old_path)) {
    early_old = std::async(std::launch::async,
                           [&root, &old_path] { return committed_text(root, old_path); });
  }
  // (An early committed text still running when something below throws is waited for by
  // its future's destructor.)
  const auto repo = find_git_root(root);
  if (!repo) throw CommandError("Project is not a git repository");
  // Both paths must name a file: "HEAD:" with an empty path, "." or ".." would show a
  // tree listing or a commit instead of a file's text.
  check_file_path(relative_path);
  const std::string path = ensure_inside_root(*repo, relative_path);
  check_file_path(old_path);
  if (is_directory(path)) throw CommandError("Selected path is not a file");

  // The work-tree file is read while Git runs; a failure of the committed text is the one
  // reported when both fail.
  std::string new_content;
  std::exception_ptr new_failure;
  try {
    if (is_regular_file(path)) new_content = read_file_lossy(path);
  } catch (...) {
    new_failure = std::current_exception();
  }
  ProjectFilePair pair;
  pair.path = relative_path;
  pair.old_content = early_old.valid() ? early_old.get() : committed_text(*repo, old_path);
  if (new_failure) std::rethrow_exception(new_failure);
  pair.new_content = std::move(new_content);
  return pair;
}

}  // namespace kelvra
