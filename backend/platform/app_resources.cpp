/*
 * Turns a snapshot of the process table into CPU and memory figures for one process tree. The
 * sampler reads the table and the clock before taking its lock, picks out the tree and sums its
 * memory; under the lock it compares CPU ticks with the baseline an earlier sample left, then
 * replaces that baseline. The JSON step runs on the finished result and touches no shared state.
 */
#include "platform/app_resources.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "platform/proc_snapshot.h"

namespace kelvra {
namespace {

double monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The root and its descendants, root first, then breadth-first.
std::vector<const ProcEntry*> process_tree(const std::vector<ProcEntry>& table, pid_t root) {
  // These pointers lead into `table`, which must outlive the tree and stay unmodified.
  std::vector<const ProcEntry*> tree;
  std::unordered_map<pid_t, std::vector<const ProcEntry*>> children;
  for (const ProcEntry& e : table) {
    if (e.pid == root) tree.push_back(&e);
    children[e.ppid].push_back(&e);
  }
  if (tree.empty()) return tree;
  // Marking each pid once keeps a parent loop, such as an entry that is its own parent, from being
  // walked forever.
  std::unordered_map<pid_t, bool> taken{{root, true}};
  std::deque<pid_t> frontier{root};
  while (!frontier.empty()) {
    const pid_t parent = frontier.front();
    frontier.pop_front();
    auto it = children.find(parent);
    if (it == children.end()) continue;
    for (const ProcEntry* child : it->second) {
      if (taken.emplace(child->pid, true).second) {
        tree.push_back(child);
        frontier.push_back(child->pid);
      }
    }
  }
  return tree;
}

// A double that prints as the shortest decimal form of `f`.
double float_for_json(float f) {
  char buf[64];
  // The last byte is held back for the NUL that strtod needs. Widening 0.1f directly would give
  // 0.10000000149..., while going through "0.1" gives 0.1.
  const auto res = std::to_chars(buf, buf + sizeof buf - 1, f);
  *res.ptr = '\0';
  return std::strtod(buf, nullptr);
}

}  // namespace

AppResources ResourceSampler::sample(pid_t root) {
  const std::vector<ProcEntry> table = read_process_table();
  const std::uint64_t total_memory = read_total_memory();
  const double now = monotonic_seconds();
  const std::vector<const ProcEntry*> tree = process_tree(table, root);

  AppResources out;
  if (tree.empty()) return out;
  std::uint64_t rss = 0;
  for (const ProcEntry* e : tree) rss += e->rss_bytes;
  out.memory_mb = static_cast<double>(rss) / 1024.0 / 1024.0;
  if (total_memory > 0) {
    out.memory_percent =
        static_cast<float>(static_cast<double>(rss) / static_cast<double>(total_memory) * 100.0);
  }

  std::lock_guard lock(mutex_);
  const double elapsed = now - baseline_time_;
  // A negative interval also lands here: another thread may have stored a later time while this
  // one waited for the lock.
  if (have_baseline_ && elapsed < kMinInterval) {
    out.cpu_usage = last_cpu_;
    return out;
  }
  std::unordered_map<pid_t, CpuMark> marks;
  std::uint64_t ticks = 0;
  for (const ProcEntry* e : tree) {
    marks[e->pid] = {e->start_ticks, e->cpu_ticks};
    auto prev = baseline_.find(e->pid);
    // The start time tells a reused pid from the process that had it before.
    if (prev != baseline_.end() && prev->second.start_ticks == e->start_ticks) {
      // The ticks are unsigned, so a count that did not grow must not be subtracted.
      if (e->cpu_ticks > prev->second.cpu_ticks) ticks += e->cpu_ticks - prev->second.cpu_ticks;
    } else {
      // Joined the tree since the last sample: all its CPU time falls in this interval.
      ticks += e->cpu_ticks;
    }
  }
  float cpu = 0;
  if (have_baseline_ && elapsed > 0) {
    const long hz = sysconf(_SC_CLK_TCK);
    const double seconds = static_cast<double>(ticks) / static_cast<double>(hz > 0 ? hz : 100);
    // For example, 50 ticks at 100 per second over 2 seconds give 25; two fully busy cores give
    // 200.
    cpu = static_cast<float>(seconds / elapsed * 100.0);
  }
  // The new marks hold just the current tree, so processes that left it are forgotten.
  baseline_ = std::move(marks);
  baseline_time_ = now;
  have_baseline_ = true;
  last_cpu_ = cpu;
  out.cpu_usage = cpu;
  return out;
}

ResourceSampler& app_resource_sampler() {
  static ResourceSampler sampler;
  return sampler;
}

Json app_resources_json(const AppResources& r) {
  Json j = Json::object();
  j["cpu_usage"] = float_for_json(r.cpu_usage);
  j["memory_mb"] = r.memory_mb;
  j["memory_percent"] = float_for_json(r.memory_percent);
  return j;
}

}  // namespace kelvra
