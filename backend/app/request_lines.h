#pragma once
// Reading `invoke --stdin`'s requests: one line at a time from a descriptor, holding at most
// a fixed number of bytes of any one line, so that no line can exhaust memory and every line
// gets an answer.
#include <cstddef>
#include <string>

namespace kelvra {

// The longest request line `invoke --stdin` reads.
inline constexpr std::size_t kMaxRequestLine = std::size_t{64} << 20;

class LineReader {
 public:
  enum class Status {
    Line,     // `line` holds the next line, without its "\n" (a last line may lack one)
    TooLong,  // a line longer than the limit; it was read to its end and dropped
    End,      // nothing more to read
    Failed,   // reading failed with `error` (an errno value); nothing more is read
    Stopped,  // `stop_fd` became readable before the next whole line arrived
  };
  struct Next {
    Status status;
    std::string line;
    int error = 0;
  };

  // `stop_fd` (-1: none), once readable, stops the reader at the next wait for input.
  LineReader(int fd, std::size_t max_line, int stop_fd = -1)
      : fd_(fd), max_line_(max_line), stop_fd_(stop_fd) {}
  Next next();

 private:
  int fd_;
  std::size_t max_line_;
  int stop_fd_;
  std::string buffer_;     // read but not yet returned
  std::size_t start_ = 0;  // where the unreturned part of buffer_ begins
  bool eof_ = false;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace kelvra
