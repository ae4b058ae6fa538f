#pragma once
// What runs in the foreground of a terminal. The process group that owns the terminal
// (tcgetpgrp on the master) is the shell's own while the shell waits at its prompt, and a
// job's group while the job runs; a terminal with an agent in the foreground runs that
// agent, one without runs none, whatever its output says.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace kelvra {

struct ForegroundProcess {
  pid_t pid = 0;
  std::string name;                       // the process name (comm)
  std::vector<std::string> argv;          // its command line
  std::optional<std::string> agent_type;  // the catalog's agent it runs, if any

  bool operator==(const ForegroundProcess&) const = default;
};

// JSON keys in this order: pid, name, argv, agentType (null when no agent).
void to_json(Json& j, const ForegroundProcess& p);
// The page's `foreground` value: the record, or null while the shell itself is in front.
Json foreground_json(const std::optional<ForegroundProcess>& p);

// The process that stands for foreground group `pgid` of the terminal session `sid`: the
// group's leader when the agent catalog recognises it, else the first member (lowest pid)
// that it recognises (a wrapper or package runner that started the agent as a child),
// else the leader, else the lowest member when the leader has gone. Nothing when the
// group has no running process in that session.
std::optional<ForegroundProcess> describe_foreground_group(
    pid_t pgid, pid_t sid, const std::filesystem::path& proc_root = "/proc");

// The last foreground fact of one terminal and when to look again. Checking is cheap when
// nothing changed: one comparison of the terminal's process group with the last one; the
// process table is read only when the group changed, and while a job is in front at most
// every kRecheck (a job's leader may still exec, or start its agent as a child, after its
// first output). Safe to use from several threads.
class ForegroundWatch {
 public:
  static constexpr std::chrono::milliseconds kRecheck{500};
  using Clock = std::chrono::steady_clock;

  // `pgid` is tcgetpgrp() of the terminal (<= 0: unknown, nothing is done), `shell` the
  // shell's pid (its own group). Returns the new fact when it differs from the last one;
  // `force` reads the process table even when the group is unchanged.
  std::optional<std::optional<ForegroundProcess>> update(pid_t pgid, pid_t shell, bool force,
                                                         Clock::time_point now = Clock::now());
  // Whether `pgid` differs from the group of the last fact (a cheap test for readers).
  bool group_changed(pid_t pgid) const;
  // When a job's check that update() skipped (it came within kRecheck of the last one) is
  // due: the job may have exec'd meanwhile and then print nothing more, so the caller looks
  // again then. None when no check was skipped since the last one made.
  std::optional<Clock::time_point> skipped_check_due() const;
  std::optional<ForegroundProcess> current() const;

 private:
  mutable std::mutex mu_;
  pid_t pgid_ = 0;
  Clock::time_point next_check_{};
  bool skipped_ = false;  // a job's check was skipped since the last one made
  std::optional<ForegroundProcess> current_;
};

}  // namespace kelvra
