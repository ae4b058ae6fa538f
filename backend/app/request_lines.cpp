/*
 * Splits a descriptor's bytes into lines, one result per call to next(). Its loop first looks for
 * a newline in the buffer, then settles a recorded end or failure, and waits for input last. The
 * buffer and the end flags outlive a call, so lines that arrived together are handed out without
 * another read.
 */
#include "app/request_lines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kelvra {

LineReader::Next LineReader::next() {
  bool too_long = false;
  std::size_t scanned = start_;
  for (;;) {
    const std::size_t nl = buffer_.find('\n', scanned);
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(start_, nl - start_);
      start_ = nl + 1;
      if (too_long || line.size() > max_line_) return {Status::TooLong, {}};
      return {Status::Line, std::move(line)};
    }
    scanned = buffer_.size();
    if (scanned - start_ > max_line_) {
      // Keep nothing of an overlong line but the fact.
      too_long = true;
      buffer_.clear();
      start_ = scanned = 0;
    }
    // An unterminated last line goes out first; the flags stay set, so the following call reports
    // End or Failed.
    if (eof_ || failed_) {
      const bool rest = buffer_.size() > start_;
      std::string line = buffer_.substr(start_);
      buffer_.clear();
      start_ = 0;
      if (too_long) return {Status::TooLong, {}};
      if (rest) return {Status::Line, std::move(line)};
      if (failed_) return {Status::Failed, {}, error_};
      return {Status::End, {}};
    }
    // Drop what was returned before reading more.
    if (start_ > 0) {
      buffer_.erase(0, start_);
      scanned -= start_;
      start_ = 0;
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, stop_fd_ >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      error_ = errno;
      continue;
    }
    // Tested before reading, so a stop wins when both descriptors are ready.
    if (stop_fd_ >= 0 && fds[1].revents != 0) return {Status::Stopped, {}};
    char chunk[65536];
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      error_ = errno;
    } else if (got == 0) {
      eof_ = true;
    } else {
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
}

}  // namespace kelvra
