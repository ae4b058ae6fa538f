#include "project/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>

#include "common/errors.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace kelvra {

const char* const kFileTooLargeText = "File is too large to preview (larger than 8 MiB)";

namespace {

std::uint32_t saturate(std::uint64_t n) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// Lines of a text: a last line without a line break counts; an empty text has none.
std::uint32_t line_count(std::string_view text) {
  std::uint64_t lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n') ++lines;
  return saturate(lines);
}

// read(2) that retries on EINTR; -1 with errno on failure.
ssize_t read_some(int fd, char* buf, std::size_t len) {
  for (;;) {
    const ssize_t n = read(fd, buf, len);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

std::string read_file_lossy(const std::string& path) {
  // O_NONBLOCK keeps a pipe or device that took a regular file's place from hanging us.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) throw_os_error(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) throw_os_error(errno);
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kPreviewLimit) {
    throw CommandError(kFileTooLargeText);
  }
  std::string bytes;
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = read_some(fd.get(), buf, sizeof buf);
    if (n < 0) throw_os_error(errno);
    if (n == 0) break;
    // The file may have grown since fstat.
    if (bytes.size() + static_cast<std::size_t>(n) > kPreviewLimit) {
      throw CommandError(kFileTooLargeText);
    }
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return utf8_lossy(std::move(bytes));
}

std::optional<std::uint32_t> count_new_file_lines(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) {
    // Git records a link as its target text and never follows it.
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0) return std::nullopt;
    return line_count(std::string_view(target, static_cast<std::size_t>(n)));
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > kPreviewLimit) return 0;
  // O_NOFOLLOW and O_NONBLOCK: a link or FIFO swapped in since the lstat is not read.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::uint64_t lines = 0;
  std::uint64_t total = 0;
  char last = '\n';
  char buf[65536];
  for (;;) {
    const ssize_t n = read_some(fd.get(), buf, sizeof buf);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    const std::size_t got = static_cast<std::size_t>(n);
    if (total < kBinaryProbeBytes) {
      const std::size_t probe = std::min<std::uint64_t>(got, kBinaryProbeBytes - total);
      if (std::memchr(buf, '\0', probe) != nullptr) return 0;
    }
    total += got;
    if (total > kPreviewLimit) return 0;  // grew since the lstat
    lines += static_cast<std::uint64_t>(std::count(buf, buf + n, '\n'));
    last = buf[n - 1];
  }
  if (last != '\n') ++lines;
  return saturate(lines);
}

}  // namespace kelvra
