// `invoke --stdin` reads its requests line by line with a bound on each line, and tells a
// failed read apart from the end of its input.
#include "app/request_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/bounded_wait.h"

namespace kelvra {
namespace {

using Status = LineReader::Status;

// Everything a reader with limit `max` gives for `input`, as "L:<line>", "LONG", "END" or
// "FAIL".
std::vector<std::string> read_all(const std::string& input, std::size_t max) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  testing::BoundedThread writer("the writer", [&] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  LineReader reader(fds[0], max);
  std::vector<std::string> got;
  for (;;) {
    const auto next = reader.next();
    if (next.status == Status::Line) got.push_back("L:" + next.line);
    if (next.status == Status::TooLong) got.push_back("LONG");
    if (next.status == Status::End) got.push_back("END");
    if (next.status == Status::Failed) got.push_back("FAIL");
    if (next.status == Status::End || next.status == Status::Failed) break;
  }
  writer.join();
  ::close(fds[0]);
  return got;
}

struct Case {
  const char* what;
  std::string input;
  std::vector<std::string> expected;
};

TEST(RequestLines, EachLineUpToTheLimitAndTheFactOfEachLongerOne) {
  const Case cases[] = {
      {"nothing", "", {"END"}},
      {"lines", "a\nbb\n", {"L:a", "L:bb", "END"}},
      {"a last line without its newline", "a\nlast", {"L:a", "L:last", "END"}},
      {"empty lines", "\n\n", {"L:", "L:", "END"}},
      {"exactly the limit", "12345678\n", {"L:12345678", "END"}},
      {"one byte over", "123456789\nnext\n", {"LONG", "L:next", "END"}},
      {"a long last line", "ok\n" + std::string(100, 'x'), {"L:ok", "LONG", "END"}},
      // Far longer than any read: dropped while it streams past, never held whole.
      {"megabytes", std::string(5'000'000, 'x') + "\nafter\n", {"LONG", "L:after", "END"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.input, 8), c.expected) << c.what;
}

TEST(RequestLines, AReadableStopDescriptorEndsTheWaitForInput) {
  int input[2], stop[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(stop), 0);
  ASSERT_EQ(::write(input[1], "a\nhalf", 7), 7);
  LineReader reader(input[0], 8, stop[0]);
  EXPECT_EQ(reader.next().line, "a");
  // Nothing more arrives on the input (its writer is still open); the stop comes instead,
  // and the unfinished line is not returned.
  ASSERT_EQ(::write(stop[1], "x", 1), 1);
  EXPECT_EQ(reader.next().status, Status::Stopped);
  for (int fd : {input[0], input[1], stop[0], stop[1]}) ::close(fd);
}

TEST(RequestLines, AFailedReadIsNotTheEnd) {
  // A folder opens but cannot be read.
  const int fd = ::open("/", O_RDONLY);
  ASSERT_GE(fd, 0);
  LineReader reader(fd, 8);
  const auto next = reader.next();
  EXPECT_EQ(next.status, Status::Failed);
  EXPECT_EQ(next.error, EISDIR);
  ::close(fd);
}

}  // namespace
}  // namespace kelvra
