#include "project/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/unique_fd.h"

namespace kelvra {
namespace {

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool is_ds_store(std::string_view name) {
  return name == ".DS_Store";
}

// Opens the directory `name` inside `parent` without following a final symbolic link.
UniqueFd open_dir_at(int parent, const char* name) {
  UniqueFd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) throw_os_error(errno);
  return fd;
}

struct DirId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const DirId& o) const { return dev == o.dev && ino == o.ino; }
};

DirId id_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw_os_error(errno);
  return {st.st_dev, st.st_ino};
}

// The position of a depth-first walk: the one open descriptor of the current directory
// and its path relative to the root. A walk holds at most three descriptors however deep
// the tree is (the root's, the current directory's, and one while listing it): going back
// up reopens the parent through "..", checked to be the same directory that was left, so
// a tree thousands of levels deep never runs out of descriptors.
class DirCursor {
 public:
  explicit DirCursor(const std::string& root) : root_(open_dir_at(AT_FDCWD, root.c_str())) {
    ids_.push_back(id_of(root_.get()));
  }

  // The current directory.
  int fd() const { return current_.valid() ? current_.get() : root_.get(); }

  // Enters the subdirectory `name` of the current directory (never through a link).
  void descend(const std::string& name) {
    UniqueFd child = open_dir_at(fd(), name.c_str());
    ids_.push_back(id_of(child.get()));
    lengths_.push_back(prefix_.size());
    if (!prefix_.empty()) prefix_ += '/';
    prefix_ += name;
    current_ = std::move(child);
  }

  // Returns to the parent of the current directory.
  void ascend() {
    ids_.pop_back();
    prefix_.resize(lengths_.back());
    lengths_.pop_back();
    if (ids_.size() == 1) {  // back at the root
      current_.reset();
      return;
    }
    // ".." is the directory left unless something was moved meanwhile; then the parent is
    // looked up again from the root by its path.
    UniqueFd parent(::openat(current_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid() || !(id_of(parent.get()) == ids_.back())) {
      parent.reset(
          ::openat(root_.get(), prefix_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!parent.valid()) throw_os_error(errno);
      if (!(id_of(parent.get()) == ids_.back())) throw_os_error(ENOENT);
    }
    current_ = std::move(parent);
  }

  // The path of entry `name` of the current directory, relative to the root.
  std::string path_of(std::string_view name) const {
    if (prefix_.empty()) return std::string(name);
    std::string out;
    out.reserve(prefix_.size() + 1 + name.size());
    out += prefix_;
    out += '/';
    out += name;
    return out;
  }

 private:
  UniqueFd root_;
  UniqueFd current_;                  // invalid while at the root
  std::string prefix_;                // the current directory's path ("" for the root)
  std::vector<DirId> ids_;            // of every directory from the root to the current one
  std::vector<std::size_t> lengths_;  // prefix length of each parent
};

// The names in directory `dir_fd`, in the order the file system returns them. A read
// error ends the listing: with the system's text when `strict`, else keeping what was read.
std::vector<std::string> list_names(int dir_fd, bool strict) {
  const int dup = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) throw_os_error(errno);
  DIR* dir = ::fdopendir(dup);
  if (dir == nullptr) {
    const int err = errno;
    ::close(dup);
    throw_os_error(err);
  }
  // The duplicate shares the file offset: start from the first entry.
  ::rewinddir(dir);
  std::vector<std::string> names;
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* de = ::readdir(dir);
    if (de == nullptr) {
      err = errno;
      break;
    }
    if (!is_dot_or_dotdot(de->d_name)) names.emplace_back(de->d_name);
  }
  ::closedir(dir);
  if (err != 0 && strict) throw_os_error(err);
  return names;
}

struct TreeItem {
  std::string name;
  bool stat_ok = false;
  bool is_dir = false;
  bool is_reg = false;
  std::uint64_t size = 0;
};

// One directory of the tree, its entries sorted: directories first, then byte order of
// the names (within one directory every path shares the prefix, so comparing the names
// compares the paths; std::string compares bytes as unsigned values).
std::vector<TreeItem> tree_items(int dir_fd) {
  std::vector<TreeItem> items;
  for (std::string& name : list_names(dir_fd, false)) {
    TreeItem item;
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      item.stat_ok = true;
      item.is_dir = S_ISDIR(st.st_mode);
      item.is_reg = S_ISREG(st.st_mode);
      item.size = static_cast<std::uint64_t>(st.st_size);
    }
    item.name = std::move(name);
    items.push_back(std::move(item));
  }
  std::sort(items.begin(), items.end(), [](const TreeItem& a, const TreeItem& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.name < b.name;
  });
  return items;
}

std::uint64_t modified_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;  // before 1970
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

// A directory whose entries are being visited, and the next one to visit.
template <typename Item>
struct Frame {
  std::vector<Item> items;
  std::size_t next = 0;
};

}  // namespace

bool should_skip_dir(std::string_view name) {
  static constexpr std::string_view kSkipped[] = {".git",  "node_modules", "target", "dist",
                                                  "build", ".next",        "out",    ".turbo"};
  return std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped);
}

std::vector<ProjectFileEntry> collect_file_tree(const std::string& root) {
  std::vector<ProjectFileEntry> out;
  DirCursor cursor(root);
  std::vector<Frame<TreeItem>> stack;
  stack.push_back({tree_items(cursor.fd())});
  while (!stack.empty() && out.size() < kTreeLimit) {
    Frame<TreeItem>& frame = stack.back();
    if (frame.next == frame.items.size()) {
      stack.pop_back();
      if (!stack.empty()) cursor.ascend();
      continue;
    }
    const TreeItem& item = frame.items[frame.next++];
    if (!item.stat_ok) continue;
    if (item.is_dir && should_skip_dir(item.name)) continue;
    if (item.is_reg && is_ds_store(item.name)) continue;
    out.push_back({cursor.path_of(item.name), item.is_dir,
                   item.is_reg ? std::optional<std::uint64_t>(item.size) : std::nullopt});
    if (item.is_dir) {
      // Depth first: a directory's contents directly follow it in the list.
      cursor.descend(item.name);
      stack.push_back(
          {out.size() < kTreeLimit ? tree_items(cursor.fd()) : std::vector<TreeItem>{}});
    }
  }
  return out;
}

std::vector<ProjectFileSnapshotEntry> collect_file_snapshot(const std::string& root) {
  std::vector<ProjectFileSnapshotEntry> out;
  DirCursor cursor(root);
  std::vector<Frame<std::string>> stack;
  stack.push_back({list_names(cursor.fd(), true)});
  while (!stack.empty() && out.size() < kSnapshotLimit) {
    Frame<std::string>& frame = stack.back();
    if (frame.next == frame.items.size()) {
      stack.pop_back();
      if (!stack.empty()) cursor.ascend();
      continue;
    }
    const std::string& name = frame.items[frame.next++];
    struct stat st;
    if (::fstatat(cursor.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (should_skip_dir(name)) continue;
      cursor.descend(name);
      stack.push_back({list_names(cursor.fd(), true)});
      continue;
    }
    if (!S_ISREG(st.st_mode) || is_ds_store(name)) continue;
    out.push_back({cursor.path_of(name), static_cast<std::uint64_t>(st.st_size), modified_ms(st)});
  }
  return out;
}

}  // namespace kelvra
