#pragma once
// The PATH that the app's terminals get. A terminal runs the user's shell as a login shell
// on a pseudo-terminal, so it is also interactive and reads the interactive start-up files
// (~/.bashrc, ~/.zshrc), where version managers (nvm, fnm, volta, asdf, pyenv) put their
// folders on PATH. Agents are looked for along that same PATH.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra {

// Time the shell gets to start and answer.
inline constexpr std::chrono::milliseconds kPathProbeLimit{10000};

// The text between `begin` and the first `end` after it; nothing when either is missing.
std::optional<std::string> text_between_markers(std::string_view output, std::string_view begin,
                                                std::string_view end);

// Asks the terminals' shell for its PATH: the same program, environment and folder as a
// terminal started without a folder (see build_shell_command), with the flags -l -i -c, on a
// pseudo-terminal of its own. The shell prints PATH between two markers made afresh for
// each probe (the script never holds them as printed, so no echo of it can pass for the
// answer); whatever its start-up files print around them is ignored. After its answer the
// shell gets a moment to exit by itself; then, or after `limit` without an answer, the
// shell is hung up as a closed terminal would hang it up, then what is left of its
// session, and only what ignores that is killed (killed outright, a start-up tool could
// leave a lock behind that stalls every later shell). Nothing when the shell cannot start
// or gives no answer in time.
std::optional<std::string> probe_terminal_path(std::chrono::milliseconds limit = kPathProbeLimit);

// One detection round's PATH: the first caller runs the probe, callers meanwhile wait for
// its answer, and callers within `round` after it get the same answer, as long as the
// probe's inputs (`key`: the shell, HOME and the app's own PATH) are unchanged. When the
// probe gives no answer, the app's own PATH (`fallback`) stands in. Thread-safe.
class TerminalPathCache {
 public:
  using Probe = std::function<std::optional<std::string>()>;
  static constexpr std::chrono::milliseconds kRound{10000};

  explicit TerminalPathCache(Probe probe, std::chrono::milliseconds round = kRound);
  std::string get(const std::string& key, const std::string& fallback);
  // The next get() probes again (after an install, which may have changed PATH).
  void forget();

 private:
  using Clock = std::chrono::steady_clock;
  Probe probe_;
  std::chrono::milliseconds round_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool probing_ = false;
  std::optional<std::string> key_;
  std::string path_;
  Clock::time_point until_{};
};

// The PATH of the terminals for the process's current settings, through one process-wide
// cache (a round of probes shares one shell start).
std::string terminal_path();
// Forgets the process-wide cache's answer.
void forget_terminal_path();

}  // namespace kelvra
