#pragma once
// Helpers for tests that drive real shells on real pseudo-terminals.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "pty/pty_state.h"
#include "support/bounded_wait.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelvra::testing {

// True once `pid` no longer exists or is only a zombie of someone else's (a reparented
// grandchild that nobody reaps in a container shows up as a zombie).
inline bool process_gone(int pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// One session driven like a user at the keyboard: commands are typed, output is collected.
class ShellSession {
 public:
  ShellSession(PtyState& state, std::uint64_t id) : state_(state), id_(id) {}
  std::uint64_t id() const { return id_; }

  void type(const std::string& text) { state_.write(id_, text); }

  // Collects output until `needle` appears; returns everything up to and including it and
  // keeps the rest for later. Empty optional when it never appears.
  std::optional<std::string> await(const std::string& needle) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      const auto at = seen_.find(needle);
      if (at != std::string::npos) {
        std::string head = seen_.substr(0, at + needle.size());
        seen_.erase(0, at + needle.size());
        return head;
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      const std::string more = state_.read(id_);
      if (more.empty()) std::this_thread::sleep_for(5ms);
      seen_ += more;
    }
  }

  // The value of a shell expression, e.g. query("$TERM"). The typed line holds
  // "Q<n>$((0)):" while the output holds "Q<n>0:", so the echo of the command line can
  // never be mistaken for the answer.
  std::string query(const std::string& expr) {
    const std::string tag = "Q" + std::to_string(++queries_);
    type("echo \"" + tag + "$((0)):" + expr + ":E\"\n");
    if (!await(tag + "0:")) return "<no answer>";
    auto rest = await(":E\r\n");
    if (!rest) return "<no answer>";
    return rest->substr(0, rest->size() - 4);
  }

 private:
  PtyState& state_;
  std::uint64_t id_;
  std::string seen_;
  int queries_ = 0;
};

// A fixture with a predictable shell: /bin/sh as a login shell with an empty home, so no
// user profile runs.
class PtyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("KELVRA_WORKSPACE_SHELL", "/bin/sh");
    env_.set("HOME", home_.path());
    env_.set("HISTFILE", std::nullopt);
  }

  EnvGuard env_;
  TempDir home_;
};

}  // namespace kelvra::testing
