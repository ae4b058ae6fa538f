#include "project/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "common/errors.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace kelvra {

const char* const kFileTooLargeText = "File is too large to preview (larger than 8 MiB)";

namespace {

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
  return utf8_lossy(bytes);
}

std::optional<std::uint32_t> count_file_lines(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::uint64_t lines = 0;
  char last = '\n';
  char buf[65536];
  for (;;) {
    const ssize_t n = read_some(fd.get(), buf, sizeof buf);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    lines += static_cast<std::uint64_t>(std::count(buf, buf + n, '\n'));
    last = buf[n - 1];
  }
  if (last != '\n') ++lines;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(lines, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace kelvra
