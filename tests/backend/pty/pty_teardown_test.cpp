// Nothing a terminal started outlives it: closing a session, or destroying the whole table
// as the app does when it ends, ends every process of the terminal's session (background
// jobs, jobs and shells that ignore SIGHUP, stopped jobs) and leaves the test process with
// the descriptors, threads and children it had before; a process that left the session
// with setsid() is the user's and keeps running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pty/process_census.h"
#include "pty/pty_state.h"
#include "pty_test_support.h"

namespace kelvra {
namespace {

using testing::Census;
using testing::eventually;
using testing::KillOnExit;
using testing::reaped;
using testing::running;
using testing::running_in_session;
using testing::ShellSession;
using testing::take_census;
using testing::TempDir;
using namespace std::chrono_literals;

struct Kind {
  const char* name;
  const char* typed;       // what is typed into the shell to start it
  std::size_t running;     // processes of the session once it runs, the shell included
  bool leaves_a_survivor;  // prints "SURVIVOR0:<pid>:" for a process outside the session
};

const Kind kKinds[] = {
    {"an idle shell", "", 1, false},
    {"a background job", "sleep 1000 &\n", 2, false},
    {"a background job that ignores SIGHUP", "(trap '' HUP; exec sleep 1000) &\n", 2, false},
    {"a stopped job", "sleep 1000 &\nkill -STOP $!\n", 2, false},
    // The hang-up reaches neither of them: both are killed.
    {"a shell that ignores SIGHUP, busy with a job that does too", "trap '' HUP; sleep 1000\n", 2,
     false},
    {"a process that left the session with setsid",
     "setsid sh -c 'echo \"SURVIVOR$((0)):$$:\"; exec sleep 1000' &\n", 1, true},
};

// One terminal running one kind of child.
struct Terminal {
  const Kind* kind;
  std::uint64_t id;
  pid_t shell;
  pid_t survivor = -1;
};

class PtyTeardown : public testing::PtyFixture {
 protected:
  // Opens a terminal per kind and waits until each runs what it should.
  std::vector<Terminal> start_every_kind(PtyState& state) {
    std::vector<Terminal> terminals;
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(kind.name);
      const auto id = state.create(std::nullopt);
      ShellSession sh(state, id);
      Terminal t{&kind, id, *state.shell_pid(id)};
      EXPECT_EQ(sh.query("ready"), "ready");
      sh.type(kind.typed);
      if (kind.leaves_a_survivor) {
        const bool printed = sh.await("SURVIVOR0:").has_value();
        const auto pid = sh.await(":");
        EXPECT_TRUE(printed && pid);
        if (printed && pid) t.survivor = std::stoi(pid->substr(0, pid->size() - 1));
        if (t.survivor > 0) survivors_.add(t.survivor);
      }
      EXPECT_TRUE(eventually([&] { return running_in_session(t.shell).size() == kind.running; }))
          << running_in_session(t.shell).size() << " running";
      terminals.push_back(t);
    }
    return terminals;
  }

  // Every process of every terminal has ended and the shells are reaped.
  static bool all_ended(const std::vector<Terminal>& terminals) {
    for (const Terminal& t : terminals) {
      if (!reaped(t.shell) || !running_in_session(t.shell).empty()) return false;
    }
    return true;
  }

  static void expect_survivors_run(const std::vector<Terminal>& terminals) {
    for (const Terminal& t : terminals) {
      if (!t.kind->leaves_a_survivor) continue;
      SCOPED_TRACE(t.kind->name);
      EXPECT_TRUE(t.survivor > 0 && running(t.survivor));
      const auto entry = read_process(t.survivor);
      EXPECT_TRUE(entry && entry->session == t.survivor);
    }
  }

  static void explain(const std::vector<Terminal>& terminals) {
    for (const Terminal& t : terminals) {
      ADD_FAILURE() << t.kind->name << ": shell " << (reaped(t.shell) ? "reaped" : "not reaped")
                    << ", " << running_in_session(t.shell).size() << " processes running";
    }
  }

  KillOnExit survivors_;
};

TEST_F(PtyTeardown, ClosingEndsEveryProcessOfTheTerminalAndReleasesItsResources) {
  PtyState state;
  const Census before = take_census();
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    const auto terminals = start_every_kind(state);
    for (const Terminal& t : terminals) state.close(t.id);
    if (!eventually([&] { return all_ended(terminals); })) explain(terminals);
    EXPECT_TRUE(eventually([&] { return take_census() == before; }))
        << take_census() << " instead of " << before;
    expect_survivors_run(terminals);
  }
}

TEST_F(PtyTeardown, DestroyingTheTableEndsEveryProcessBeforeItReturns) {
  const Census before = take_census();
  std::vector<Terminal> terminals;
  {
    PtyState state;
    terminals = start_every_kind(state);
    state.close(terminals[1].id);  // one already closing, the others live
  }
  // No waiting: the table is gone only once all of it has ended.
  if (!all_ended(terminals)) explain(terminals);
  EXPECT_EQ(take_census(), before);
  expect_survivors_run(terminals);
}

TEST_F(PtyTeardown, ClosingTypesNothingIntoTheTerminal) {
  // Whatever waits for input when the terminal is closed (a half-typed command line, a
  // program reading into a file) gets no keys from the close.
  struct Case {
    const char* name;
    const char* typed;
  };
  const Case cases[] = {
      {"a half-typed command line", "touch unsent_"},
      {"a program writing its input to a file", "cat > notes.txt\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    PtyState state;
    const auto id = state.create(dir.path());
    ShellSession sh(state, id);
    const pid_t shell = *state.shell_pid(id);
    ASSERT_EQ(sh.query("ready"), "ready") << c.name;
    sh.type(c.typed);
    std::this_thread::sleep_for(200ms);  // the shell or cat has taken the keys
    state.close(id);
    ASSERT_TRUE(eventually([&] { return reaped(shell) && running_in_session(shell).empty(); }))
        << c.name;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().filename() == ".shell_history") continue;
      files.push_back(e.path().filename().string() + ":" + std::to_string(e.file_size()));
    }
    std::sort(files.begin(), files.end());
    if (std::string(c.typed).starts_with("cat")) {
      EXPECT_EQ(files, std::vector<std::string>{"notes.txt:0"}) << c.name;
    } else {
      EXPECT_TRUE(files.empty()) << c.name << ": " << files.front();
    }
  }
}

TEST_F(PtyTeardown, JobsOutliveAShellThatExitedUntilTheTerminalIsClosed) {
  PtyState state;
  const Census before = take_census();
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  const pid_t shell = *state.shell_pid(id);
  ASSERT_EQ(sh.query("ready"), "ready");
  sh.type("sleep 1000 &\nexit\n");
  ASSERT_TRUE(eventually([&] { return !running(shell); }));
  const auto jobs = running_in_session(shell);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(state.read(id).find("PTY"), std::string::npos);  // still a live session

  state.close(id);
  EXPECT_TRUE(eventually([&] { return reaped(shell) && running_in_session(shell).empty(); }));
  EXPECT_TRUE(eventually([&] { return take_census() == before; }))
      << take_census() << " instead of " << before;
}

TEST_F(PtyTeardown, AShellThatExitedIsReapedOnceItsLastJobEnds) {
  PtyState state;
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  const pid_t shell = *state.shell_pid(id);
  ASSERT_EQ(sh.query("ready"), "ready");
  sh.type("sleep 1 &\nexit\n");
  ASSERT_TRUE(eventually([&] { return !running(shell); }));
  EXPECT_TRUE(eventually([&] { return reaped(shell) && running_in_session(shell).empty(); }));
}

TEST_F(PtyTeardown, AStartUpProgramBusyWhenTheTerminalIsClosedIsHungUpOnceAndCleansUp) {
  // The shell's start-up files run a program that holds a lock while it works and removes
  // it when it ends or is hung up, as version managers do while they rebuild their shims.
  // A second hang-up while it cleans up would end it holding the lock, and every later
  // shell would wait for it.
  env_.set("KELVRA_WORKSPACE_SHELL", "/bin/bash");
  const std::string home = home_.path();
  const std::string tool = home + "/lock-tool";
  const std::string lock = home + "/tool.lock";
  std::ofstream(tool) << "#!/bin/bash\ntrap \"rm -f '" << lock << "'\" EXIT\necho held > '" << lock
                      << "'\nsleep 1000\n";
  ::chmod(tool.c_str(), 0755);
  std::ofstream(home + "/.profile") << "[ -f ~/.bashrc ] && . ~/.bashrc\n";
  std::ofstream(home + "/.bashrc") << "'" << tool << "'\n";

  PtyState state;
  const auto id = state.create(std::nullopt);
  const pid_t shell = *state.shell_pid(id);
  ASSERT_TRUE(eventually([&] { return std::ifstream(lock).good(); }));
  ASSERT_TRUE(eventually([&] { return running_in_session(shell).size() == 3; }));
  state.close(id);
  EXPECT_TRUE(eventually([&] { return reaped(shell) && running_in_session(shell).empty(); }));
  EXPECT_FALSE(std::ifstream(lock).good()) << "the program was ended holding its lock";
}

}  // namespace
}  // namespace kelvra
