#include "storage/document_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/errors.h"
#include "storage/file_io.h"
#include "storage/storage_files.h"
#include "storage/text_checks.h"

namespace kelvra {
namespace {

// Identity of a file's state: any rewrite in place changes the size, mtime or ctime, and
// any replacement changes the inode.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  static FileStamp of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// The last file this process wrote for each document path.
class WrittenFiles {
 public:
  bool is_ours(const std::string& path, const struct stat& st) {
    std::lock_guard lock(mutex_);
    auto it = stamps_.find(path);
    return it != stamps_.end() && it->second == FileStamp::of(st);
  }
  void remember(const std::string& path, const struct stat& st) {
    std::lock_guard lock(mutex_);
    stamps_[path] = FileStamp::of(st);
  }
  void forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    stamps_.erase(path);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, FileStamp> stamps_;
};

WrittenFiles& written_files() {
  static WrittenFiles files;
  return files;
}

// The file a save must replace: the document itself, or the regular file a symbolic link
// in its place points to (any other link, dangling, in a loop or leading to something that
// is not a regular file, is itself replaced by the document).
std::filesystem::path save_target(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return path;
  std::error_code ec;
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  return ec ? path : target;
}

// Looks at the current file before it is replaced: keeps a copy of damaged content, or
// the node itself when something other than a regular file of at most kMaxDocumentBytes
// is there (save_target has followed a link to a regular file; a link left here that leads
// nowhere is simply replaced), and returns the file's permission bits (nothing when there
// is no regular file to take them from).
std::optional<mode_t> inspect_current(const std::filesystem::path& path) {
  struct stat node {};
  if (::lstat(path.c_str(), &node) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw_os_error(errno);
  }
  if (S_ISLNK(node.st_mode)) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0 && errno == ENOENT) return std::nullopt;
    keep_storage_node_aside(path);
    return std::nullopt;
  }
  if (!S_ISREG(node.st_mode)) {
    keep_storage_node_aside(path);
    return std::nullopt;
  }
  UniqueFd fd;
  if (const int err = open_regular_file(path, fd); err != 0) {
    if (err == ENOENT) return std::nullopt;
    if (err == kNotRegularFile || err == EISDIR) {  // replaced since the look above
      keep_storage_node_aside(path);
      return std::nullopt;
    }
    throw_file_error(err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw_os_error(errno);
  const mode_t mode = st.st_mode & 07777;
  if (st.st_size == 0 || written_files().is_ours(path, st)) return mode;
  std::string text;
  const int err = read_all(fd.get(), text, kMaxDocumentBytes);
  if (err == EFBIG) {
    keep_storage_node_aside(path);
    return mode;
  }
  if (err != 0) throw_os_error(err);
  if (!text.empty() && !is_json_text(text)) keep_storage_bytes_copy(path, text);
  return mode;
}

// Temporary files of saves are named `.<file name>.tmp-<pid>-<n>`, so the process that
// wrote one can be told from its name.
std::string temp_prefix(std::string_view file_name) {
  return "." + std::string(file_name) + ".tmp-";
}

// The pid in a temporary file name `<prefix><pid>-<n>`; 0 when `name` is not one.
pid_t temp_file_pid(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash + 1 == name.size()) return 0;
  if (name.find_first_not_of("0123456789", dash + 1) != std::string_view::npos) return 0;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  return ec == std::errc() && end == name.data() + dash && pid > 0 ? pid : 0;
}

bool process_exists(pid_t pid) {
  // EPERM: the process exists but belongs to someone else.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Creates a new, uniquely named temporary file beside `path`.
UniqueFd create_temp_beside(const std::filesystem::path& path, std::filesystem::path& temp) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix = temp_prefix(path.filename().string()) + std::to_string(getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path;
    temp.replace_filename(prefix + "-" + std::to_string(counter.fetch_add(1)));
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.valid()) return fd;
    if (errno != EEXIST) throw_os_error(errno);
  }
  throw_os_error(EEXIST);
}

void sync_directory(const std::filesystem::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: the rename is already visible; this only makes it durable sooner.
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

void remove_stale_save_files(const std::filesystem::path& dir) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  {
    std::lock_guard lock(mutex);
    if (!swept.insert(dir.native()).second) return;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), &::closedir);
  if (!stream) return;  // no folder yet: nothing left behind
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    for (const StorageDocument& doc : storage_documents()) {
      const pid_t pid = temp_file_pid(name, temp_prefix(doc.file));
      if (pid != 0 && pid != ::getpid() && !process_exists(pid)) stale.emplace_back(name);
    }
  }
  const int dir_fd = ::dirfd(stream.get());
  for (const std::string& name : stale) {
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(dir_fd, name.c_str(), 0);
    }
  }
}

void save_storage_document(const std::filesystem::path& dir, std::string_view file_name,
                           std::string_view data) {
  if (data.size() > kMaxDocumentBytes) throw CommandError(kDocumentTooLargeText);
  if (const int err = make_dirs(dir); err != 0) throw_os_error(err);
  remove_stale_save_files(dir);
  const std::filesystem::path path = save_target(dir / file_name);
  const std::optional<mode_t> mode = inspect_current(path);

  std::filesystem::path temp;
  UniqueFd fd = create_temp_beside(path, temp);
  int err = 0;
  if (mode && ::fchmod(fd.get(), *mode) != 0) err = errno;
  if (err == 0) err = write_all(fd.get(), data);
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (const int close_err = fd.close(); err == 0) err = close_err;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    throw_os_error(err);
  }
  sync_directory(path.parent_path());

  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    written_files().remember(path, st);
  } else {
    written_files().forget(path);
  }
}

void forget_storage_write(const std::filesystem::path& path) {
  written_files().forget(save_target(path));
}

}  // namespace kelvra
