#pragma once
// The process-wide table of pseudo-terminal sessions. A session id is the index of its
// slot; slots are never removed or reused, so an id stays dead once closed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pty/output_notice.h"
#include "pty/pty_command.h"
#include "pty/pty_foreground.h"

namespace kelvra {

// A session that a page has attached to again, with what it needs to redraw the screen.
struct AttachedSession {
  std::uint64_t id = 0;
  std::string screen;  // draws the screen as it is now into a fresh terminal of rows x cols
  int rows = 0;
  int cols = 0;
  std::optional<std::string> cwd;  // the folder the session was created with
  bool ended = false;              // its shell has ended
  std::optional<int> exit_code;    // the shell's exit code when it exited (not killed)
};

// JSON keys in this order: id, screen, rows, cols, cwd, ended, exitCode.
void to_json(Json& j, const AttachedSession& a);
// JSON keys in this order: seq, data.
void to_json(Json& j, const OutputPiece& p);

class PtyState {
 public:
  // How long the sessions of a page that went away (a reload) wait for a page to claim them.
  static constexpr std::chrono::milliseconds kDetachGrace{30000};

  explicit PtyState(std::chrono::milliseconds detach_grace = kDetachGrace);
  ~PtyState();
  PtyState(const PtyState&) = delete;
  PtyState& operator=(const PtyState&) = delete;

  // Starts a login shell on a new pseudo-terminal of `rows` x `cols` (24x80 unless given) in
  // `cwd` (home when null) and returns its id. `owner` tags the session with the page that
  // created it, `terminal_id` with the page's terminal, by which a page that reloaded finds
  // it again (attach).
  std::uint64_t create(const std::optional<std::string>& cwd, std::uint64_t owner = 0,
                       const std::optional<std::string>& terminal_id = std::nullopt,
                       std::uint16_t rows = 24, std::uint16_t cols = 80);
  // Gives the live session created for `terminal_id` to `owner`: one whose page went away
  // (release_owned_by) or one `owner` holds already; another page's session is not taken.
  // Returns the session with its screen (see PtySession::take_screen), or nothing.
  std::optional<AttachedSession> attach(const std::string& terminal_id, std::uint64_t owner);
  // A page that reloaded or went away: its sessions that carry a terminal id stay, with
  // their output, until a page attaches them or the grace period (kDetachGrace unless
  // given) passes, when they are closed; the others can never be claimed and are closed
  // at once.
  void release_owned_by(std::uint64_t owner);
  // The oldest output not read yet, at most kTakeLimit bytes of whole characters (possibly
  // empty; what is left comes with the next read), numbered (see OutputPiece); nothing for a
  // closed session.
  OutputPiece take(std::uint64_t id);
  // take()'s text alone.
  std::string read(std::uint64_t id) { return take(id).data; }
  // What the output notice of a session carries (see PtySession::take_notice): a small
  // piece of its output, taken from the queue like a read, and whether more waits; nothing
  // when no output waits or the session is closed or unknown. Only a session created for
  // a page's terminal (with a terminal id) has output carried: its page draws what the
  // notices bring; any other session's output is all left to its reads. Called on the thread that
  // answers reads right before the notice goes out, so that output reaches the page in
  // the order it was taken.
  std::optional<OutputNotice> take_notice(std::uint64_t id);
  // Sends input to the terminal. Never waits: what the terminal cannot take yet is kept and
  // fed to it in order by the session's reader thread.
  void write(std::uint64_t id, std::string_view data);
  void resize(std::uint64_t id, std::uint16_t rows, std::uint16_t cols);
  // Empties the slot and ends everything the terminal started, without typing anything into
  // it: the terminal is hung up at once (the shell gets SIGHUP and passes it on to its jobs),
  // every process still running in the terminal's session gets SIGHUP and SIGCONT half a
  // second later, and what runs 1 s after the hang-up is killed. Processes that left the
  // session with setsid() are the user's and are left alone. Returns at once; the rest
  // happens on the session's reader thread, which reaps the shell and then ends, leaving no
  // descriptor behind. Destroying the table does the same for every session and returns
  // when all have ended.
  void close(std::uint64_t id);
  // Ends every session as the destructor does and returns when all have ended; the app calls it as
  // soon as it starts to quit, before its windows go.
  void close_all();
  // Closes every live session created by `owner` (a page that reloaded or navigated away).
  void close_owned_by(std::uint64_t owner);
  // Called from a reader thread when a session's output queue goes from empty to
  // non-empty (one call per transition; the data itself is not passed: the notice takes
  // what it carries with take_notice).
  void set_output_listener(std::function<void(std::uint64_t id)> listener);
  // What runs in the foreground of a session now: a job, or nothing while the shell
  // itself is in front (also for a closed session). "PTY instance not found" for an id
  // never issued.
  std::optional<ForegroundProcess> foreground(std::uint64_t id);
  // Called (from a reader thread, or from foreground()) when a session's foreground fact
  // changes. Sessions look when output arrives and when the page reads.
  void set_foreground_listener(
      std::function<void(std::uint64_t id, const std::optional<ForegroundProcess>&)> listener);
  // Called from a reader thread when the shell of a live session ends by itself (not after
  // close). A page learns of an end it missed from attach.
  void set_exit_listener(std::function<void(std::uint64_t id, std::optional<int> code)> listener);

  // Output bytes waiting for `read` (0 for a closed or unknown id). The queue holds at most
  // about kOutputLimit bytes; beyond that the session stops reading its terminal.
  std::size_t queued_bytes(std::uint64_t id);
  // Gives each new session's shell environment additions, by the session's id (called
  // before the shell starts, on the creating thread).
  void set_session_env(std::function<SessionEnv(std::uint64_t id)> provider);

  // The shell's process id while the session is live.
  std::optional<int> shell_pid(std::uint64_t id);
  static const std::size_t kOutputLimit;
  static const std::size_t kTakeLimit;
  static const std::size_t kNoticeLimit;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// SHELL if set (unchanged), else the first existing of /bin/zsh, /bin/bash, /bin/sh.
std::optional<std::string> default_shell_name();

}  // namespace kelvra
