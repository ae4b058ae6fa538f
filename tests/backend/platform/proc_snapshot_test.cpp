// Reading one line of /proc/<pid>/stat: the fields after the command name, which may itself
// hold spaces and parentheses.
#include "platform/proc_snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kelvra {
namespace {

// A real line's fields after the name; {} marks the ones under test: state, ppid, pgrp (901),
// session, utime, stime, starttime, rss.
std::string line_with(const std::string& pid_and_name, const std::string& state,
                      const std::string& ppid, const std::string& session) {
  // The fixed tail sets the values the tests expect: utime 3 and stime 4 add up to 7 ticks,
  // starttime is 155501 and rss is 5 pages. Moving or dropping one number shifts every field after
  // it.
  return pid_and_name + " " + state + " " + ppid + " 901 " + session +
         " 0 -1 4194304 98 0 0 0 3 4 0 0 20 0 1 0 155501 3133440 5 "
         "18446744073709551615 93968126717952 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n";
}

// Fields are counted from the last ')' in the line, so for "45 (x) S 1 2 3)" the state is T and
// not the S inside the name. A malformed field, a line that ends before the needed fields or a
// missing name refuses the whole line.
TEST(ProcStat, ReadsTheFieldsAfterTheLastParenthesis) {
  struct Case {
    const char* what;
    std::string line;
    std::optional<ProcEntry> expected;  // pid, state, ppid, session checked; nothing: refused
  } cases[] = {
      {"plain name", line_with("42 (sleep)", "S", "7", "40"), ProcEntry{42, 'S', 7, 40}},
      {"zombie", line_with("43 (sh)", "Z", "1", "43"), ProcEntry{43, 'Z', 1, 43}},
      {"name with spaces and parentheses", line_with("44 (a) (b c))", "R", "8", "9"),
       ProcEntry{44, 'R', 8, 9}},
      {"name that looks like fields", line_with("45 (x) S 1 2 3)", "T", "2", "30"),
       ProcEntry{45, 'T', 2, 30}},
      {"state of two letters", line_with("46 (sh)", "SS", "1", "46"), std::nullopt},
      {"session not a number", line_with("47 (sh)", "S", "1", "x"), std::nullopt},
      {"cut short", "48 (sh) S 1 48 48 0", std::nullopt},
      {"no name", "49 S 1 49 49", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The second argument is the page size used to turn rss into bytes: 5 pages of 4096 give
    // 20480.
    const auto got = parse_proc_stat(c.line, 4096);
    // This has to be an ASSERT, as the checks below dereference both optionals.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->pid, c.expected->pid);
    EXPECT_EQ(got->state, c.expected->state);
    EXPECT_EQ(got->ppid, c.expected->ppid);
    EXPECT_EQ(got->session, c.expected->session);
    EXPECT_EQ(got->pgrp, 901);
    EXPECT_EQ(got->cpu_ticks, 7u);
    EXPECT_EQ(got->start_ticks, 155501u);
    EXPECT_EQ(got->rss_bytes, 5u * 4096);
  }
}

TEST(ProcStat, ReadsThisProcess) {
  const auto self = read_process(::getpid());
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->pid, ::getpid());
  EXPECT_EQ(self->ppid, ::getppid());
  EXPECT_EQ(self->session, ::getsid(0));
  EXPECT_EQ(self->pgrp, ::getpgrp());
  // A thread that reads its own state is running at that moment, so R is the expected letter here.
  EXPECT_EQ(self->state, 'R');
  EXPECT_FALSE(read_process(-5).has_value());
}

// Only the last NUL ends the list, so "sh\0-c\0\0" gives three arguments, the third one empty. An
// empty cmdline gives no arguments at all but still counts as a process.
TEST(ProcCommand, ReadsNameAndArgumentsOneEntryEach) {
  using namespace std::string_literals;
  testing::TempDir proc;
  const auto dir = std::filesystem::path(proc.path()) / "77";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* what;
    std::string cmdline;
    std::vector<std::string> argv;
  } cases[] = {
      {"arguments end with NUL",
       "node\0/usr/bin/claude\0--resume\0"s,
       {"node", "/usr/bin/claude", "--resume"}},
      {"an empty argument stays", "sh\0-c\0\0"s, {"sh", "-c", ""}},
      {"rewritten title without NUL", "npm exec @scope/tool", {"npm exec @scope/tool"}},
      {"kernel thread", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each temporary stream truncates its file and closes it at the end of the statement, so the
    // read below sees this case's text complete and nothing of the previous one.
    std::ofstream(dir / "comm") << "node\n";
    std::ofstream(dir / "cmdline", std::ios::binary) << c.cmdline;
    const auto got = read_process_command(77, proc.path());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->name, "node");
    EXPECT_EQ(got->argv, c.argv);
  }
  // Without a folder for the pid there is no result, unlike the kernel thread above, which has a
  // name and an empty list.
  EXPECT_FALSE(read_process_command(78, proc.path()).has_value());
}

}  // namespace
}  // namespace kelvra
