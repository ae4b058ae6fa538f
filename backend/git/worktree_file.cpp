#include "git/worktree_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>

#include "common/unique_fd.h"
#include "storage/file_io.h"

namespace kelvra {
namespace {

// The folder that holds the file, and the file's name in it.
struct Parent {
  UniqueFd dir;
  std::string name;
};

// Opens every folder of `rel` below `root` in turn with O_NOFOLLOW; 0 or a code.
int open_parent(const std::string& root, const std::string& rel, Parent& out) {
  UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errno;
  std::string pending;  // the last component seen: a folder unless it is the last one
  std::size_t start = 0;
  while (start <= rel.size()) {
    auto end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    std::string part = rel.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (!pending.empty()) {
      UniqueFd next(
          ::openat(dir.get(), pending.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.valid()) {
        const int err = errno;
        struct stat st;
        if (::fstatat(dir.get(), pending.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
          return kThroughLink;
        }
        return err;
      }
      dir = std::move(next);
    }
    pending = std::move(part);
  }
  if (pending.empty()) return EISDIR;  // the path names the root itself
  out.dir = std::move(dir);
  out.name = std::move(pending);
  return 0;
}

// A name for the new file that no other writer picks: hidden, and random.
std::string temporary_name() {
  static std::atomic<unsigned long long> counter{0};
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return ".kelvra-resolve-" + std::to_string(engine()) + "-" + std::to_string(++counter);
}

}  // namespace

std::string worktree_file_error_text(int err) {
  if (err == kThroughLink) return "The path goes through a symbolic link";
  return file_error_text(err);
}

int read_worktree_file(const std::string& root, const std::string& rel, std::string& out,
                       std::size_t max) {
  Parent parent;
  if (const int err = open_parent(root, rel, parent); err != 0) return err;
  struct stat st;
  if (::fstatat(parent.dir.get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  // Looked at before opening: opening a FIFO could wait for a writer.
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  UniqueFd fd(::openat(parent.dir.get(), parent.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return errno == ELOOP ? kNotRegularFile : errno;
  // Something else may have taken the name between the look and the open.
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  if (static_cast<std::uint64_t>(st.st_size) > max) return EFBIG;
  return read_all(fd.get(), out, max);
}

int replace_worktree_file(const std::string& root, const std::string& rel,
                          std::string_view content) {
  Parent parent;
  if (const int err = open_parent(root, rel, parent); err != 0) return err;
  struct stat st;
  if (::fstatat(parent.dir.get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;

  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
    temp = temporary_name();
    fd.reset(::openat(parent.dir.get(), temp.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() && errno != EEXIST) return errno;
  }
  if (!fd.valid()) return EEXIST;
  int err = write_all(fd.get(), content);
  if (err == 0 && ::fchmod(fd.get(), st.st_mode & 07777) != 0) err = errno;
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (const int close_err = fd.close(); err == 0) err = close_err;
  // A rename replaces the name itself: whatever may have taken the old file's place since
  // it was looked at is replaced too, never written through.
  if (err == 0 &&
      ::renameat(parent.dir.get(), temp.c_str(), parent.dir.get(), parent.name.c_str()) != 0) {
    err = errno;
  }
  if (err != 0) ::unlinkat(parent.dir.get(), temp.c_str(), 0);
  return err;
}

}  // namespace kelvra
