#include "project/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/errors.h"

namespace kelvra {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Opens a directory stream on `name` relative to `parent` (or the absolute `name` when
// `parent` is AT_FDCWD) without following a final symbolic link.
DirPtr open_dir(int parent, const char* name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw_os_error(errno);
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    const int err = errno;
    close(fd);
    throw_os_error(err);
  }
  return DirPtr(d);
}

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string join_rel(const std::string& prefix, const char* name) {
  if (prefix.empty()) return name;
  std::string out;
  out.reserve(prefix.size() + 1 + std::strlen(name));
  out += prefix;
  out += '/';
  out += name;
  return out;
}

bool is_ds_store(const char* name) {
  return std::strcmp(name, ".DS_Store") == 0;
}

struct TreeItem {
  std::string name;
  bool stat_ok = false;
  bool is_dir = false;
  bool is_reg = false;
  std::uint64_t size = 0;
};

void walk_tree(DIR* dir, const std::string& prefix, std::vector<ProjectFileEntry>& out) {
  if (out.size() >= kTreeLimit) return;
  const int dfd = dirfd(dir);
  std::vector<TreeItem> items;
  for (;;) {
    errno = 0;
    const dirent* de = readdir(dir);
    if (de == nullptr) break;  // end, or an unreadable rest that is skipped
    if (is_dot_or_dotdot(de->d_name)) continue;
    TreeItem item;
    item.name = de->d_name;
    struct stat st;
    if (fstatat(dfd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      item.stat_ok = true;
      item.is_dir = S_ISDIR(st.st_mode);
      item.is_reg = S_ISREG(st.st_mode);
      item.size = static_cast<std::uint64_t>(st.st_size);
    }
    items.push_back(std::move(item));
  }
  // Within one directory every path shares the prefix, so comparing the names compares
  // the paths; std::string compares bytes as unsigned values.
  std::sort(items.begin(), items.end(), [](const TreeItem& a, const TreeItem& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.name < b.name;
  });
  for (const auto& item : items) {
    if (out.size() >= kTreeLimit) return;
    if (!item.stat_ok) continue;
    if (item.is_dir && should_skip_dir(item.name)) continue;
    if (item.is_reg && is_ds_store(item.name.c_str())) continue;
    std::string rel = join_rel(prefix, item.name.c_str());
    out.push_back(
        {rel, item.is_dir, item.is_reg ? std::optional<std::uint64_t>(item.size) : std::nullopt});
    if (item.is_dir) {
      DirPtr child = open_dir(dfd, item.name.c_str());
      walk_tree(child.get(), rel, out);
    }
  }
}

std::uint64_t modified_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;  // before 1970
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

void walk_snapshot(DIR* dir, const std::string& prefix,
                   std::vector<ProjectFileSnapshotEntry>& out) {
  if (out.size() >= kSnapshotLimit) return;
  const int dfd = dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* de = readdir(dir);
    if (de == nullptr) {
      if (errno != 0) throw_os_error(errno);
      return;
    }
    if (out.size() >= kSnapshotLimit) return;
    if (is_dot_or_dotdot(de->d_name)) continue;
    struct stat st;
    if (fstatat(dfd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (should_skip_dir(de->d_name)) continue;
      // Copy the name: the nested walk must not depend on this dirent staying valid.
      const std::string name = de->d_name;
      DirPtr child = open_dir(dfd, name.c_str());
      walk_snapshot(child.get(), join_rel(prefix, name.c_str()), out);
      continue;
    }
    if (!S_ISREG(st.st_mode) || is_ds_store(de->d_name)) continue;
    out.push_back(
        {join_rel(prefix, de->d_name), static_cast<std::uint64_t>(st.st_size), modified_ms(st)});
  }
}

}  // namespace

bool should_skip_dir(std::string_view name) {
  static constexpr std::string_view kSkipped[] = {".git",  "node_modules", "target", "dist",
                                                  "build", ".next",        "out",    ".turbo"};
  return std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped);
}

std::vector<ProjectFileEntry> collect_file_tree(const std::string& root) {
  std::vector<ProjectFileEntry> out;
  DirPtr dir = open_dir(AT_FDCWD, root.c_str());
  walk_tree(dir.get(), "", out);
  return out;
}

std::vector<ProjectFileSnapshotEntry> collect_file_snapshot(const std::string& root) {
  std::vector<ProjectFileSnapshotEntry> out;
  DirPtr dir = open_dir(AT_FDCWD, root.c_str());
  walk_snapshot(dir.get(), "", out);
  return out;
}

}  // namespace kelvra
