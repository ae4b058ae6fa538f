/*
 * Wraps POSIX file calls so that a failure comes back as an int code, and only throw_file_error
 * turns such a code into an exception. Reading runs from open_regular_file to read_all on the
 * opened descriptor, and writing creates the file exclusively before write_all, fsync and close.
 * Callers must compare with 0 rather than test the sign, because kNotRegularFile is negative and
 * errno values are positive.
 */
#include "storage/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <utility>

#include "common/errors.h"

namespace kelvra {

// The size from fstat only allows an early refusal and one reservation; the loop enforces `max` on
// the bytes that really arrive.
int read_all(int fd, std::string& out, std::size_t max) {
  out.clear();
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<std::uintmax_t>(st.st_size) > max) return EFBIG;
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // `out` never exceeds `max`, so the subtraction cannot wrap: with max 10 and 8 bytes held, a
    // read of 3 gives 3 > 2 and EFBIG.
    if (static_cast<std::size_t>(n) > max - out.size()) return EFBIG;  // it grew meanwhile
    out.append(buf, static_cast<std::size_t>(n));
  }
}

int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may accept only part of the data, so the loop goes on with the rest.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string file_error_text(int err) {
  return err == kNotRegularFile ? "Not a regular file" : os_error_text(err);
}

void throw_file_error(int err) {
  throw CommandError(file_error_text(err));
}

int open_regular_file(const std::filesystem::path& path, UniqueFd& out) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It changes
  // nothing for the regular files that are read afterwards.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    // Saved at once, since the stat below may overwrite errno.
    const int err = errno;
    struct stat st {};
    // A socket cannot be opened at all: ENXIO, which says nothing about what is there.
    if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      return kNotRegularFile;
    }
    return err;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  out = std::move(fd);
  return 0;
}

int read_file(const std::filesystem::path& path, std::string& out, std::size_t max) {
  UniqueFd fd;
  if (const int err = open_regular_file(path, fd); err != 0) return err;
  return read_all(fd.get(), out, max);
}

int make_dirs(const std::filesystem::path& dir) {
  std::filesystem::path prefix;
  for (const auto& part : dir) {
    prefix /= part;
    // Creating first and looking afterwards tolerates another process making the same folder in
    // between.
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return err;
  }
  return 0;
}

int write_new_file(const std::filesystem::path& path, std::string_view data) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  // EEXIST leaves here, before the unlink below, so a file that already had this name survives.
  if (!fd.valid()) return errno;
  int err = write_all(fd.get(), data);
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (const int close_err = fd.close(); err == 0) err = close_err;
  if (err != 0) ::unlink(path.c_str());
  return err;
}

std::string utc_timestamp_compact() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return std::string(buf, n);
}

}  // namespace kelvra
