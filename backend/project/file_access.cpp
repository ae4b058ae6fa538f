#include "project/file_access.h"

#include <sys/stat.h>

#include "common/errors.h"
#include "common/text.h"
#include "git/git_runner.h"
#include "project/file_text.h"
#include "project/git_status_parse.h"
#include "project/path_safety.h"

namespace kelvra {
namespace {

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The committed text of `path`, or "" when HEAD has no such file (new file, no commit
// yet) or Git cannot run. A blob over the preview limit is refused before it is loaded.
std::string committed_text(const std::string& repo, const std::string& path) {
  const std::string object = "HEAD:" + path;
  try {
    const CapturedOutput size = run_git_output(repo, {"cat-file", "-s", object});
    if (size.success && parse_count(trim_ascii(size.out)) > kPreviewLimit) {
      throw CommandError(kFileTooLargeText);
    }
    const CapturedOutput shown = run_git_output(repo, {"show", object});
    if (shown.success) {
      if (shown.out.size() > kPreviewLimit) throw CommandError(kFileTooLargeText);
      return utf8_lossy(shown.out);
    }
  } catch (const CommandError& e) {
    if (e.what() == std::string(kFileTooLargeText)) throw;
  }
  return {};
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
  const std::string path = ensure_inside_root(*repo, relative_path);
  const std::string& old_path = old_relative_path ? *old_relative_path : relative_path;
  // The old path becomes part of one Git argument; a NUL would cut it short.
  if (old_path.find('\0') != std::string::npos) throw CommandError("Invalid path");

  ProjectFilePair pair;
  pair.path = relative_path;
  pair.old_content = committed_text(*repo, old_path);
  if (is_regular_file(path)) pair.new_content = read_file_lossy(path);
  return pair;
}

}  // namespace kelvra
