#include "git/git_worktree_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>

#include "common/errors.h"
#include "common/excerpt.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "git/git_args.h"
#include "git/git_runner.h"
#include "git/git_worktrees.h"
#include "process/process_runner.h"
#include "project/path_safety.h"

namespace kelvra {
namespace {

constexpr const char* kNotWorktree = "Not a worktree of this repository";

std::optional<std::string> canonical(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// The "/"-separated components of a checked relative path, without empty and "." ones.
std::vector<std::string> components(const std::string& relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

std::string quoted(const std::string& path) {
  return text_excerpt(path, 200);
}

[[noreturn]] void fail_at(const std::string& path, int err) {
  throw CommandError(quoted(path) + ": " + os_error_text(err));
}

// Opens a folder below `dir_fd` without following a link.
UniqueFd open_dir_at(int dir_fd, const std::string& name) {
  return UniqueFd(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

UniqueFd open_dir(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Walks `parts` (all but the last) below `base_fd`, folder by folder, never through a link.
// With `create`, a missing folder is made. Throws the link and system errors for `shown`.
UniqueFd walk_folders(int base_fd, const std::vector<std::string>& parts, bool create,
                      const std::string& shown) {
  UniqueFd dir(::fcntl(base_fd, F_DUPFD_CLOEXEC, 0));
  if (!dir.valid()) throw_os_error(errno);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    UniqueFd next = open_dir_at(dir.get(), parts[i]);
    if (!next.valid() && errno == ENOENT && create) {
      if (::mkdirat(dir.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST)
        fail_at(shown, errno);
      next = open_dir_at(dir.get(), parts[i]);
    }
    if (!next.valid()) {
      const int err = errno;
      struct stat st;
      if (::fstatat(dir.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode)) {
        throw CommandError("Symbolic links are not followed: " + quoted(shown));
      }
      if (err == ENOTDIR) throw CommandError("Only regular files can be copied: " + quoted(shown));
      fail_at(shown, err);
    }
    dir = std::move(next);
  }
  return dir;
}

// A source file opened for copying: checked to be a regular file reached without links.
struct Source {
  std::string relative;
  std::vector<std::string> parts;
  UniqueFd fd;
  struct stat st {};
};

Source open_source(int root_fd, const std::string& relative) {
  check_file_path(relative);
  Source src;
  src.relative = relative;
  src.parts = components(relative);
  UniqueFd dir = walk_folders(root_fd, src.parts, false, relative);
  const std::string& name = src.parts.back();
  struct stat st;
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail_at(relative, errno);
  if (S_ISLNK(st.st_mode))
    throw CommandError("Symbolic links are not followed: " + quoted(relative));
  if (!S_ISREG(st.st_mode))
    throw CommandError("Only regular files can be copied: " + quoted(relative));
  // O_NONBLOCK: should a FIFO take the file's place meanwhile, opening it does not wait.
  src.fd.reset(
      ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!src.fd.valid()) {
    if (errno == ELOOP) throw CommandError("Symbolic links are not followed: " + quoted(relative));
    fail_at(relative, errno);
  }
  if (::fstat(src.fd.get(), &src.st) != 0) fail_at(relative, errno);
  if (!S_ISREG(src.st.st_mode))
    throw CommandError("Only regular files can be copied: " + quoted(relative));
  if (src.st.st_size > kCopyMaxBytes) {
    throw CommandError("Too large to copy (over 64 MiB): " + quoted(relative));
  }
  return src;
}

std::string temporary_name(const std::string& name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += digits[random() % digits.size()];
  return "." + name + ".kelvra-copy-" + suffix;
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Copies one checked source into the worktree folder `wt_fd`, unless something is at its
// place already.
void copy_one(int wt_fd, Source& src) {
  UniqueFd dir = walk_folders(wt_fd, src.parts, true, src.relative);
  const std::string& name = src.parts.back();
  struct stat st;
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return;
  if (errno != ENOENT) fail_at(src.relative, errno);

  const std::string temp = temporary_name(name);
  UniqueFd out(::openat(dir.get(), temp.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        src.st.st_mode & 07777));
  if (!out.valid()) fail_at(src.relative, errno);
  try {
    // The source was opened without waiting; reading a regular file never would anyway.
    std::array<char, 64 * 1024> buffer;
    for (;;) {
      const ssize_t n = ::read(src.fd.get(), buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        fail_at(src.relative, errno);
      }
      if (n == 0) break;
      write_all(out.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    // The mode given to openat was cut by the umask; the copy keeps the source's bits.
    if (::fchmod(out.get(), src.st.st_mode & 07777) != 0) fail_at(src.relative, errno);
    if (::fsync(out.get()) != 0) fail_at(src.relative, errno);
    if (const int err = out.close(); err != 0) fail_at(src.relative, err);
    // Never replaces what appeared at the place meanwhile.
    if (::renameat2(dir.get(), temp.c_str(), dir.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
      const int err = errno;
      ::unlinkat(dir.get(), temp.c_str(), 0);
      if (err != EEXIST) fail_at(src.relative, err);
    }
  } catch (...) {
    out.close();
    ::unlinkat(dir.get(), temp.c_str(), 0);
    throw;
  }
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Files nobody wants in a fresh worktree: logs, compiled objects, editor and system debris.
bool is_debris(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  static constexpr std::array<std::string_view, 4> names = {".DS_Store", "Thumbs.db", "desktop.ini",
                                                            ".shell_history"};
  static constexpr std::array<std::string_view, 14> suffixes = {
      ".log", ".pyc", ".pyo", ".o",   ".obj",  ".class", ".swp",
      ".swo", ".tmp", ".bak", ".pid", ".lock", ".a",     "~"};
  return std::find(names.begin(), names.end(), name) != names.end() ||
         std::any_of(suffixes.begin(), suffixes.end(),
                     [&](std::string_view s) { return ends_with(name, s); });
}

std::size_t depth_of(std::string_view path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1;
}

}  // namespace

std::vector<std::string> ignored_files_worth_copying(const GitRepo& repo) {
  // Ignored folders come back as one "folder/" entry (--directory), which is skipped: a
  // node_modules or build folder is made again, not copied.
  const CapturedOutput out =
      run_git_output(repo.root, {"ls-files", "-z", "--others", "--ignored", "--exclude-standard",
                                 "--directory", "--no-empty-directory"});
  if (!out.success) {
    const std::string err = trim_unicode(utf8_lossy(out.err));
    throw CommandError(err.empty() ? "Failed to list ignored files" : err);
  }
  const UniqueFd root = open_dir(repo.root);
  if (!root.valid()) throw_os_error(errno);

  std::vector<std::string> candidates;
  std::size_t start = 0;
  while (start < out.out.size()) {
    std::size_t end = out.out.find('\0', start);
    if (end == std::string::npos) end = out.out.size();
    std::string path = out.out.substr(start, end - start);
    start = end + 1;
    if (path.empty() || path.back() == '/' || depth_of(path) > kIgnoredFileDepth ||
        is_debris(path)) {
      continue;
    }
    // The page shows the names and sends them back: only names that are valid UTF-8.
    if (utf8_lossy(path) != path) continue;
    candidates.push_back(std::move(path));
  }
  std::sort(candidates.begin(), candidates.end(), [](const std::string& a, const std::string& b) {
    const auto da = depth_of(a), db = depth_of(b);
    return da != db ? da < db : a < b;
  });

  std::vector<std::string> offered;
  for (const auto& path : candidates) {
    if (offered.size() >= kIgnoredFileLimit) break;
    try {
      const Source src = open_source(root.get(), path);
      if (src.st.st_size <= kIgnoredFileMaxBytes) offered.push_back(path);
    } catch (const CommandError&) {
      // A link, a special file or one that went away meanwhile is simply not offered.
    }
  }
  return offered;
}

void copy_into_worktree(const GitRepo& repo, const std::string& worktree_path,
                        const std::vector<std::string>& paths) {
  if (paths.size() > kCopyMaxPaths) throw CommandError("Too many files to copy");
  const auto target = canonical(worktree_path);
  if (!target || *target == repo.root) throw CommandError(kNotWorktree);
  bool known = false;
  for (const auto& w : list_git_worktrees(repo.root)) {
    if (!w.is_bare && canonical(w.path) == target) known = true;
  }
  if (!known) throw CommandError(kNotWorktree);

  const UniqueFd root = open_dir(repo.root);
  if (!root.valid()) throw_os_error(errno);
  const UniqueFd worktree = open_dir(*target);
  if (!worktree.valid()) throw_os_error(errno);

  // Every path is checked before the first file is copied.
  std::vector<Source> sources;
  sources.reserve(paths.size());
  for (const auto& path : paths) sources.push_back(open_source(root.get(), path));
  for (auto& src : sources) copy_one(worktree.get(), src);
}

bool ensure_branch(const GitRepo& repo, const std::string& branch_name) {
  const std::string name = validate_git_arg(branch_name, "branch name");
  // Git makes a branch named "@", which "@" (HEAD) could then never name.
  if (name == "@") throw CommandError("Invalid branch name");
  if (git_text(repo.root, {"rev-parse", "--verify", "--quiet", "refs/heads/" + name})) return false;
  // "origin/x" names a remote branch: a local branch of that very name would only confuse.
  // Its short name makes the worktree track it (below).
  if (git_text(repo.root, {"rev-parse", "--verify", "--quiet", "refs/remotes/" + name})) {
    const auto slash = name.find('/');
    throw CommandError(text_excerpt(name, 200) + " is a remote branch: type " +
                       text_excerpt(name.substr(slash + 1), 200) + " to work on it");
  }
  // One remote branch of that name: `git worktree add` makes the local branch tracking it.
  // (A name with pattern characters is no branch name; Git's refusal below says so.)
  if (name.find_first_of("*?[\\") == std::string::npos) {
    const auto remotes =
        git_text(repo.root, {"for-each-ref", "--format=%(refname)", "refs/remotes/*/" + name});
    if (remotes && remotes->find('\n') == std::string::npos) return false;
  }
  const CapturedOutput out = run_git_output(repo.root, {"branch", "--no-track", name});
  if (!out.success) {
    const std::string err = trim_unicode(utf8_lossy(out.err));
    throw CommandError(err.empty() ? "Failed to create branch" : err);
  }
  return true;
}

}  // namespace kelvra
