/*
 * Turns a terminal's foreground process group into a record of one process and remembers the last
 * record per terminal. A lookup tries the group's leader first and scans the process table only
 * when the leader is no recognised agent. The watch decides under its lock whether to look, looks
 * without it, then locks again to store the result and report a difference.
 */
#include "pty/pty_foreground.h"

#include <algorithm>

#include "agents/agent_catalog.h"
#include "platform/proc_snapshot.h"

namespace kelvra {
namespace {

bool running_member(const ProcEntry& e, pid_t pgid, pid_t sid) {
  // Zombies and dead entries still carry their group and session ids, so the state is tested too.
  return e.pgrp == pgid && e.session == sid && e.state != 'Z' && e.state != 'X';
}

std::optional<ForegroundProcess> describe(pid_t pid, const std::filesystem::path& proc_root) {
  auto cmd = read_process_command(pid, proc_root);
  if (!cmd) return std::nullopt;
  ForegroundProcess p;
  p.pid = pid;
  // The agent is worked out before the moves below empty `cmd`.
  p.agent_type = agent_of_process(cmd->name, cmd->argv);
  p.name = std::move(cmd->name);
  p.argv = std::move(cmd->argv);
  return p;
}

}  // namespace

void to_json(Json& j, const ForegroundProcess& p) {
  j = Json::object();
  j["pid"] = p.pid;
  j["name"] = p.name;
  j["argv"] = p.argv;
  j["agentType"] = p.agent_type ? Json(*p.agent_type) : Json(nullptr);
}

Json foreground_json(const std::optional<ForegroundProcess>& p) {
  return p ? Json(*p) : Json(nullptr);
}

std::optional<ForegroundProcess> describe_foreground_group(pid_t pgid, pid_t sid,
                                                           const std::filesystem::path& proc_root) {
  if (pgid <= 0) return std::nullopt;
  std::optional<ForegroundProcess> leader;
  // A group's id is its leader's pid, so one direct read can spare the table scan.
  if (const auto entry = read_process(pgid, proc_root);
      entry && running_member(*entry, pgid, sid)) {
    leader = describe(pgid, proc_root);
    if (leader && leader->agent_type) return leader;
  }
  std::vector<pid_t> members;
  for (const ProcEntry& e : read_process_table(proc_root)) {
    if (e.pid != pgid && running_member(e, pgid, sid)) members.push_back(e.pid);
  }
  // Ascending pids make the choice independent of table order.
  std::sort(members.begin(), members.end());
  std::optional<ForegroundProcess> first;
  for (const pid_t pid : members) {
    auto member = describe(pid, proc_root);
    if (!member) continue;
    if (member->agent_type) return member;
    if (!first) first = std::move(member);
  }
  return leader ? leader : first;
}

// An empty outer optional means no news; a set one holding an empty inner optional means the shell
// is in front again.
std::optional<std::optional<ForegroundProcess>> ForegroundWatch::update(pid_t pgid, pid_t shell,
                                                                        bool force,
                                                                        Clock::time_point now) {
  {
    std::lock_guard lock(mu_);
    if (pgid <= 0) {
      skipped_ = false;  // nothing to look at: no check is owed
      return std::nullopt;
    }
    // After a job's check at 0 ms, an unforced call at 200 ms is skipped and owed; one at 500 ms
    // looks again.
    if (!force && pgid == pgid_ && (pgid == shell || now < next_check_)) {
      if (pgid != shell) skipped_ = true;
      return std::nullopt;
    }
  }
  // The process table is read without the lock; a concurrent update of the same terminal
  // reads the same facts.
  std::optional<ForegroundProcess> fact =
      pgid == shell ? std::nullopt : describe_foreground_group(pgid, shell);
  std::lock_guard lock(mu_);
  pgid_ = pgid;
  next_check_ = now + kRecheck;
  skipped_ = false;
  // The group and recheck time are stored even when the fact is unchanged, which keeps the
  // throttle working.
  if (fact == current_) return std::nullopt;
  current_ = fact;
  return std::optional<std::optional<ForegroundProcess>>(std::move(fact));
}

std::optional<ForegroundWatch::Clock::time_point> ForegroundWatch::skipped_check_due() const {
  std::lock_guard lock(mu_);
  if (!skipped_) return std::nullopt;
  return next_check_;
}

bool ForegroundWatch::group_changed(pid_t pgid) const {
  std::lock_guard lock(mu_);
  // A failed tcgetpgrp gives -1, which must not count as a change.
  return pgid > 0 && pgid != pgid_;
}

std::optional<ForegroundProcess> ForegroundWatch::current() const {
  std::lock_guard lock(mu_);
  return current_;
}

}  // namespace kelvra
