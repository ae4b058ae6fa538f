#pragma once
// The one owner of a file descriptor in the backend: closes it when it goes out of scope,
// moves but never copies.
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kelvra {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
  ~UniqueFd() { close(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }

  // Gives up ownership; the caller closes the descriptor.
  int release() noexcept { return std::exchange(fd_, -1); }

  // Closes the current descriptor (errors ignored) and owns `fd` instead. errno is kept,
  // so `fd.reset(::open(...)); if (!fd.valid()) use(errno);` reads the open's error.
  void reset(int fd = -1) noexcept {
    const int saved = errno;
    close();
    errno = saved;
    fd_ = fd;
  }

  // Closes now; returns 0 or the errno of close(). EINTR counts as success: on Linux the
  // descriptor is released either way, and retrying could close a descriptor reused by
  // another thread.
  int close() noexcept {
    if (fd_ < 0) return 0;
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace kelvra
