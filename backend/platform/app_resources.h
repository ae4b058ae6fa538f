#pragma once
// CPU and memory used by the application process and everything it started.
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "common/json.h"

namespace kelvra {

struct AppResources {
  float cpu_usage = 0;       // percent of one core, summed over the process tree
  double memory_mb = 0;      // resident memory of the tree in MiB
  float memory_percent = 0;  // of the machine's total memory; 0 when that is unknown
};

// Measures a process tree: the root process and its descendants, found breadth-first over
// the parent links of the process table (a process re-parented away from the tree, such
// as an orphan adopted by init, no longer counts).
//
// CPU is measured over the interval since the previous sample: the sampler keeps each
// tree process's CPU time and the time of the sample. The first sample reports 0 CPU;
// samples closer together than kMinInterval repeat the previous CPU figure (a few clock
// ticks over a few milliseconds would give meaningless percentages) and keep the older
// baseline. Memory is always current. Safe to call from any thread.
class ResourceSampler {
 public:
  static constexpr double kMinInterval = 0.2;  // seconds

  AppResources sample(pid_t root);

 private:
  struct CpuMark {
    std::uint64_t start_ticks = 0;
    std::uint64_t cpu_ticks = 0;
  };

  std::mutex mutex_;
  bool have_baseline_ = false;
  double baseline_time_ = 0;  // seconds on the monotonic clock
  std::unordered_map<pid_t, CpuMark> baseline_;
  float last_cpu_ = 0;
};

// The sampler of this process, shared by every caller of get_app_resources.
ResourceSampler& app_resource_sampler();

// {"cpu_usage", "memory_mb", "memory_percent"} in that order; the 32-bit values are
// written with their shortest decimal form (12.5, not 12.5000000001).
Json app_resources_json(const AppResources& r);

}  // namespace kelvra
