#pragma once
// The process-wide table of pseudo-terminal sessions. A session id is the index of its
// slot; slots are never removed or reused, so an id stays dead once closed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvra {

class PtyState {
 public:
  PtyState();
  ~PtyState();
  PtyState(const PtyState&) = delete;
  PtyState& operator=(const PtyState&) = delete;

  // Starts a login shell on a new pseudo-terminal (24x80) in `cwd` (home when null) and
  // returns its id. `owner` tags the session with the page that created it.
  std::uint64_t create(const std::optional<std::string>& cwd, std::uint64_t owner = 0);
  // All output queued since the previous read (possibly empty); "" for a closed session.
  std::string read(std::uint64_t id);
  // Sends input to the terminal. Never waits: what the terminal cannot take yet is kept and
  // fed to it in order by the session's reader thread.
  void write(std::uint64_t id, std::string_view data);
  void resize(std::uint64_t id, std::uint16_t rows, std::uint16_t cols);
  // Empties the slot and ends everything the terminal started: "exit" is typed; once the
  // shell has exited, or 2 s later at the latest, every process still running in the
  // terminal's session gets SIGHUP and SIGCONT and the terminal is hung up; what runs 1 s
  // after that is killed. Processes that left the session with setsid() are the user's and
  // are left alone. Returns at once; the rest happens on the session's reader thread, which
  // reaps the shell and then ends, leaving no descriptor behind. Destroying the table does
  // the same for every session with the hang-up at once, and returns when all have ended.
  void close(std::uint64_t id);
  // Ends every session as the destructor does (hang-up at once) and returns when all have
  // ended; the app calls it as soon as it starts to quit, before its windows go.
  void close_all();
  // Closes every live session created by `owner` (a page that reloaded or navigated away).
  void close_owned_by(std::uint64_t owner);
  // Called from a reader thread when a session's output queue goes from empty to
  // non-empty (one call per transition; the data itself is not passed).
  void set_output_listener(std::function<void(std::uint64_t id)> listener);

  // Output bytes waiting for `read` (0 for a closed or unknown id). The queue holds at most
  // about kOutputLimit bytes; beyond that the session stops reading its terminal.
  std::size_t queued_bytes(std::uint64_t id);
  // The shell's process id while the session is live.
  std::optional<int> shell_pid(std::uint64_t id);
  static const std::size_t kOutputLimit;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// SHELL if set (unchanged), else the first existing of /bin/zsh, /bin/bash, /bin/sh.
std::optional<std::string> default_shell_name();

}  // namespace kelvra
