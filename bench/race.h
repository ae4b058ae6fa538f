// Timing helpers the C++ benchmarks share: contenders run in turn so load drift hits all alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Timing {
  std::vector<double> samples;
  double median() const {
    std::vector<double> s = samples;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s[s.size() / 2];
  }
  double min() const {
    return samples.empty() ? 0 : *std::min_element(samples.begin(), samples.end());
  }
};

// Runs the contenders in turn, `runs` rounds after one warm-up round, so that drift in the
// machine's load hits all of them alike.
inline std::vector<Timing> race(int runs, const std::vector<std::function<void()>>& contenders) {
  std::vector<Timing> timings(contenders.size());
  for (int round = -1; round < runs; ++round) {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      contenders[i]();
      if (round >= 0) timings[i].samples.push_back(ms_since(t0));
    }
  }
  return timings;
}

}  // namespace bench
