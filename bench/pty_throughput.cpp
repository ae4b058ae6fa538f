// Terminal output figures: how fast `cat` of a 100 MB file comes through PtyState::read,
// and how much memory the process holds while a terminal floods output nobody reads.
//
//   build/bench/pty_throughput [--size-mb N] [--flood-seconds N]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "pty/pty_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t len = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, len, field) == 0 && line.size() > len && line[len] == ':') {
      return std::stol(line.substr(len + 1));
    }
  }
  return -1;
}

// Wakes the reading loop when a session's queue becomes non-empty, as the app does.
struct Wakeup {
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;
  void signal() {
    {
      std::lock_guard lock(mu);
      ready = true;
    }
    cv.notify_one();
  }
  void wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, limit, [&] { return ready; });
    ready = false;
  }
};

// Reads until `marker` appears in the output; returns the bytes read.
std::size_t drain_until(kelvra::PtyState& state, std::uint64_t id, Wakeup& wakeup,
                        const std::string& marker, std::chrono::seconds limit) {
  std::size_t total = 0;
  std::string window;  // the last bytes read, for a marker split across two reads
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    const std::string chunk = state.read(id);
    if (chunk.empty()) {
      wakeup.wait(100ms);
      continue;
    }
    total += chunk.size();
    const std::string joint = window + chunk.substr(0, marker.size());
    if (joint.find(marker) != std::string::npos || chunk.find(marker) != std::string::npos) {
      return total;
    }
    window += chunk.size() >= marker.size() ? chunk.substr(chunk.size() - marker.size()) : chunk;
    if (window.size() > marker.size()) window.erase(0, window.size() - marker.size());
  }
  std::fprintf(stderr, "gave up waiting for %s\n", marker.c_str());
  std::exit(1);
}

std::string make_file(const std::string& dir, std::size_t bytes) {
  const std::string path = dir + "/cat-me.txt";
  std::string line;
  for (int i = 0; i < 9; ++i)
    line += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ";
  line.resize(99);
  line += '\n';
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < bytes; written += line.size()) {
    out.write(line.data(), static_cast<std::streamsize>(std::min(line.size(), bytes - written)));
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  long size_mb = 100;
  long flood_seconds = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size-mb") == 0) size_mb = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--flood-seconds") == 0) flood_seconds = std::atol(argv[i + 1]);
  }
  // A plain shell without the user's profile keeps the figures about the terminal.
  ::setenv("KELVRA_WORKSPACE_SHELL", "/bin/sh", 1);
  char tmpl[] = "/tmp/kelvra-pty-bench-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::size_t bytes = static_cast<std::size_t>(size_mb) * 1000 * 1000;
  const std::string file = make_file(dir, bytes);

  kelvra::PtyState state;
  Wakeup wakeup;
  state.set_output_listener([&](std::uint64_t) { wakeup.signal(); });

  // Throughput: the bytes of the file through read(), from the keystroke to the marker.
  const auto id = state.create(dir);
  state.write(id, "stty -echo; echo RE''ADY\n");
  drain_until(state, id, wakeup, "READY\r\n", 30s);
  const auto start = Clock::now();
  state.write(id, "cat " + file + "; echo DO''NE\n");
  const std::size_t received = drain_until(state, id, wakeup, "DONE\r\n", 300s);
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("pty throughput: %.1f MB file via cat in %.2f s = %.1f MB/s (%.1f MB of text read)\n",
              bytes / 1e6, secs, bytes / 1e6 / secs, received / 1e6);
  state.close(id);

  // Memory: a terminal printing as fast as it can while nobody reads it.
  const long before_kib = status_kib("VmRSS");
  const auto flood = state.create(dir);
  state.write(flood, "yes 'flood of output nobody reads'\n");
  long peak_kib = before_kib;
  std::size_t peak_queue = 0;
  const auto flood_end = Clock::now() + std::chrono::seconds(flood_seconds);
  while (Clock::now() < flood_end) {
    std::this_thread::sleep_for(100ms);
    peak_kib = std::max(peak_kib, status_kib("VmRSS"));
    peak_queue = std::max(peak_queue, state.queued_bytes(flood));
  }
  std::printf(
      "unread flood for %ld s: RSS %.1f MiB before, peak %.1f MiB (process high-water %.1f MiB); "
      "largest queue %.2f MiB\n",
      flood_seconds, before_kib / 1024.0, peak_kib / 1024.0, status_kib("VmHWM") / 1024.0,
      peak_queue / 1048576.0);
  state.close(flood);

  std::filesystem::remove_all(dir);
  return 0;
}
