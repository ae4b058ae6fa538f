#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/command.h"
#include "platform/app_resources.h"
#include "platform/proc_snapshot.h"
#include "pty/pty_state.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

Json call(const std::string& name, const Json& args = Json::object()) {
  AppState state;
  CommandContext ctx{state, 0, nullptr};
  return run_command(*find_command(name), ctx, args);
}

// Runs in a forked child: only async-signal-safe calls. Holds `bytes` of touched memory,
// reports its pid on `fd` and waits to be killed (or gives up after two minutes).
[[noreturn]] void hold_memory(std::size_t bytes, const char* name, int fd) {
  alarm(120);
  prctl(PR_SET_NAME, name);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) _exit(1);
  std::memset(p, 1, bytes);
  const pid_t self = getpid();
  if (write(fd, &self, sizeof self) != sizeof self) _exit(1);
  for (;;) pause();
}

// A child of this process holding `bytes` of resident memory, ready when it returns.
pid_t spawn_memory_child(std::size_t bytes, const char* name) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    hold_memory(bytes, name, fds[1]);
  }
  close(fds[1]);
  pid_t reported = 0;
  EXPECT_EQ(read(fds[0], &reported, sizeof reported), static_cast<ssize_t>(sizeof reported));
  close(fds[0]);
  return pid;
}

// A grandchild holding `bytes`, started by a middle process. When `orphaned`, the middle
// process exits at once, so the grandchild is adopted by init (or another reaper outside
// this process's tree); otherwise it waits. Returns {middle, grandchild}.
std::pair<pid_t, pid_t> spawn_grandchild(std::size_t bytes, bool orphaned) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t middle = fork();
  if (middle == 0) {
    if (fork() == 0) hold_memory(bytes, "grandchild", fds[1]);
    if (orphaned) _exit(0);
    alarm(120);
    for (;;) pause();
  }
  close(fds[1]);
  if (orphaned) waitpid(middle, nullptr, 0);
  pid_t grandchild = 0;
  EXPECT_EQ(read(fds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  close(fds[0]);
  return {middle, grandchild};
}

void end_child(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

double memory_mb() {
  return call("get_app_resources")["memory_mb"].get<double>();
}

TEST(GetPlatformInfo, DescribesThisBuildAndTheDataDirectory) {
  const testing::EnvGuard data_home("XDG_DATA_HOME", "/srv/data");
  const Json info = call("get_platform_info");
  std::vector<std::string> keys;
  for (const auto& [k, v] : info.items()) keys.push_back(k);
  EXPECT_THAT(keys,
              ::testing::ElementsAre("os", "arch", "appDataDir", "pathSeparator", "defaultShell"));
  EXPECT_EQ(info["os"], "linux");
#if defined(__x86_64__)
  EXPECT_EQ(info["arch"], "x86_64");
#endif
  EXPECT_EQ(info["appDataDir"], "/srv/data/com.kelvraworkspace.app");
  EXPECT_EQ(info["pathSeparator"], "/");
  const auto shell = default_shell_name();
  EXPECT_EQ(info["defaultShell"], shell ? Json(*shell) : Json(nullptr));
}

TEST(DirExists, FollowsLinksAndNeverFails) {
  const testing::TempDir dir;
  const std::filesystem::path root = dir.path();
  std::filesystem::create_directory(root / "dir");
  std::ofstream(root / "file") << "x";
  std::filesystem::create_directory_symlink(root / "dir", root / "link-to-dir");
  std::filesystem::create_symlink(root / "file", root / "link-to-file");
  std::filesystem::create_symlink(root / "missing", root / "dangling");
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {(root / "dir").string(), true},
      {(root / "link-to-dir").string(), true},
      {(root / "dir/../dir/").string(), true},
      {(root / "file").string(), false},
      {(root / "link-to-file").string(), false},
      {(root / "dangling").string(), false},
      {(root / "missing").string(), false},
      {(root / "file/below").string(), false},
      {"", false},
      {(root / "dir").string() + std::string("\0/x", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(call("dir_exists", {{"path", c.path}}), c.exists) << c.path;
}

TEST(ProcessTable, ReadsNamesWithSpacesAndParentheses) {
  const pid_t child = spawn_memory_child(4 << 20, "a) 1 (b");
  const auto table = read_process_table();
  const auto it =
      std::find_if(table.begin(), table.end(), [&](const ProcEntry& e) { return e.pid == child; });
  ASSERT_NE(it, table.end());
  EXPECT_EQ(it->ppid, getpid());
  EXPECT_GE(it->rss_bytes, 4u << 20);
  EXPECT_GT(it->start_ticks, 0u);
  end_child(child);
  EXPECT_GT(read_total_memory(), 0u);
}

TEST(GetAppResources, CountsDescendantsButNotOrphans) {
  constexpr std::size_t kHeld = 128u << 20;
  const double before = memory_mb();
  EXPECT_GT(before, 0);

  const pid_t child = spawn_memory_child(kHeld, "resident");
  EXPECT_GE(memory_mb() - before, 120.0);
  const Json r = call("get_app_resources");
  EXPECT_GT(r["memory_percent"].get<double>(), 0.0);
  end_child(child);

  const auto [middle, grandchild] = spawn_grandchild(kHeld, false);
  EXPECT_GE(memory_mb() - before, 120.0);
  kill(grandchild, SIGKILL);
  end_child(middle);

  const auto [gone, orphan] = spawn_grandchild(kHeld, true);
  EXPECT_LT(memory_mb() - before, 64.0);
  kill(orphan, SIGKILL);
}

double clock_seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs in a forked child: uses `seconds` of processor time, reports on `fd`, then waits to
// be killed (or gives up after two minutes).
[[noreturn]] void burn_cpu(double seconds, int fd) {
  alarm(120);
  while (clock_seconds(CLOCK_PROCESS_CPUTIME_ID) < seconds) {
  }
  const char done = 1;
  if (write(fd, &done, 1) != 1) _exit(1);
  for (;;) pause();
}

TEST(GetAppResources, CpuIsTheTreesProcessorTimeOverTheIntervalSinceTheLastCall) {
  // Each figure is checked against the processor and wall-clock time this process measured
  // around the calls, so the checks hold however busy the machine is.
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  constexpr double kBurn = 0.5;  // seconds of processor time used by a child
  const auto wall = [] { return clock_seconds(CLOCK_MONOTONIC); };
  const auto own = [] { return clock_seconds(CLOCK_PROCESS_CPUTIME_ID); };

  const double start = wall();
  const double own_start = own();
  call("get_app_resources");  // the baseline
  const double after_baseline = wall();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t busy = fork();
  if (busy == 0) {
    close(fds[0]);
    burn_cpu(kBurn, fds[1]);
  }
  close(fds[1]);
  char done = 0;
  ASSERT_EQ(read(fds[0], &done, 1), 1);  // the child has used its share
  close(fds[0]);
  const double before_busy = wall();
  const double busy_cpu = call("get_app_resources")["cpu_usage"].get<double>();
  const double end = wall();
  const double own_end = own();
  kill(busy, SIGKILL);
  rusage child{};
  ASSERT_EQ(wait4(busy, nullptr, 0, &child), busy);
  const double child_cpu =
      static_cast<double>(child.ru_utime.tv_sec + child.ru_stime.tv_sec) +
      static_cast<double>(child.ru_utime.tv_usec + child.ru_stime.tv_usec) / 1e6;

  // The interval lies within [start, end] and contains [after_baseline, before_busy]; the
  // tree used the child's time and this process's own, give or take a clock tick each.
  EXPECT_GE(busy_cpu, (kBurn - 2 * tick) / (end - start) * 100.0);
  EXPECT_LE(busy_cpu, (child_cpu + (own_end - own_start) + 2 * tick) /
                          (before_busy - after_baseline) * 100.0);

  // The child is gone: the next interval holds only this process's own (sleeping) time.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // past the minimum interval
  const double before_quiet = wall();
  const double quiet_cpu = call("get_app_resources")["cpu_usage"].get<double>();
  const double own_quiet_end = own();
  EXPECT_LE(quiet_cpu, (own_quiet_end - own_start + 2 * tick) / (before_quiet - end) * 100.0);
}

TEST(ResourceSampler, FirstSampleHasNoCpuFigureAndAMissingRootIsZero) {
  ResourceSampler sampler;
  const AppResources first = sampler.sample(getpid());
  EXPECT_EQ(first.cpu_usage, 0.0f);
  EXPECT_GT(first.memory_mb, 0.0);

  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const AppResources none = ResourceSampler().sample(gone);
  EXPECT_EQ(none.cpu_usage, 0.0f);
  EXPECT_EQ(none.memory_mb, 0.0);
  EXPECT_EQ(none.memory_percent, 0.0f);
}

TEST(AppResourcesJson, KeepsKeyOrderAndShortFloats) {
  EXPECT_EQ(app_resources_json({12.3f, 100.5, 0.1f}).dump(),
            R"({"cpu_usage":12.3,"memory_mb":100.5,"memory_percent":0.1})");
}

}  // namespace
}  // namespace kelvra
