#pragma once
// What a test process holds (descriptors, threads, child processes, zombies among them)
// and which processes a terminal's session still runs, for tests that check that nothing
// outlives a terminal.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <vector>

#include "platform/proc_snapshot.h"

namespace kelvra::testing {

struct Census {
  int descriptors = 0;
  int threads = 0;
  int children = 0;  // zombies included
  int zombies = 0;
  bool operator==(const Census&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Census& c) {
  return os << "{descriptors " << c.descriptors << ", threads " << c.threads << ", children "
            << c.children << ", zombies " << c.zombies << "}";
}

inline int count_entries(const char* dir) {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++n;
  }
  return n;
}

inline Census take_census() {
  Census c;
  c.descriptors = count_entries("/proc/self/fd");
  c.threads = count_entries("/proc/self/task");
  for (const ProcEntry& e : read_process_table()) {
    if (e.ppid != ::getpid()) continue;
    ++c.children;
    if (e.state == 'Z') ++c.zombies;
  }
  return c;
}

// Processes of session `sid` that still run (zombies have ended).
inline std::vector<pid_t> running_in_session(pid_t sid) {
  std::vector<pid_t> pids;
  for (const ProcEntry& e : read_process_table()) {
    if (e.session == sid && e.state != 'Z' && e.state != 'X') pids.push_back(e.pid);
  }
  return pids;
}

// Whether `pid` runs (a zombie does not).
inline bool running(pid_t pid) {
  const auto e = read_process(pid);
  return e && e->state != 'Z' && e->state != 'X';
}

// Our own child is gone only once it has been waited for: an unreaped zombie still
// answers kill(pid, 0).
inline bool reaped(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Kills the processes it was given when it goes (processes a test expects to survive).
class KillOnExit {
 public:
  ~KillOnExit() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
  }
  void add(pid_t pid) { pids_.push_back(pid); }

 private:
  std::vector<pid_t> pids_;
};

}  // namespace kelvra::testing
