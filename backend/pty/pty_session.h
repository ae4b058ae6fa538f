#pragma once
// One live terminal session: the master side of its pseudo-terminal, its shell, the screen
// its programs have drawn, and the reader thread that moves output into a bounded queue and
// onto the screen, feeds pending input to the terminal and, once the session is closed, ends
// every process of the terminal and reaps the shell.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/text.h"
#include "common/unique_fd.h"
#include "pty/output_notice.h"
#include "pty/pty_foreground.h"
#include "pty/pty_spawn.h"
#include "pty/terminal_screen.h"

namespace kelvra {

// How the shell of a session ended: its exit code, or the signal that ended it.
struct ShellExit {
  std::optional<int> code;
  std::optional<int> signal;
};

// The listeners shared by every session of a table (they may outlive the table's lock):
// output waiting to be read, a new foreground fact, and the shell's end.
class OutputNotifier {
 public:
  using ForegroundFn = std::function<void(std::uint64_t, const std::optional<ForegroundProcess>&)>;
  using ExitFn = std::function<void(std::uint64_t, const ShellExit&)>;
  void set(std::function<void(std::uint64_t)> fn);
  void set_foreground(ForegroundFn fn);
  void set_exit(ExitFn fn);
  void notify(std::uint64_t id);
  void notify_foreground(std::uint64_t id, const std::optional<ForegroundProcess>& fact);
  void notify_exit(std::uint64_t id, const ShellExit& exit);

 private:
  std::mutex mu_;
  std::function<void(std::uint64_t)> fn_;
  ForegroundFn foreground_fn_;
  ExitFn exit_fn_;
};

// What a page that attaches again draws: the screen as the session's programs left it, at
// the size the session has now (see TerminalScreen::snapshot).
struct ScreenSnapshot {
  std::string text;
  int rows = 0;
  int cols = 0;
};

// How a closed session ends. Nothing is typed into it (a half-typed command line or a
// program reading its input would take the keys): the terminal is hung up at once, so the
// kernel sends the shell SIGHUP and SIGCONT and the shell passes the hang-up on to its jobs.
// Half of kKillGrace later every process still running in the terminal's session gets
// SIGHUP and SIGCONT (not at once: a program that the shell has just hung up would be cut
// short in its clean-up by a second hang-up, and could leave a lock behind); whatever still
// runs kKillGrace after the hang-up gets SIGKILL, whether or not the shell itself has
// already gone. Processes that left the session with setsid() are not touched (see
// pty_session_members.h). The shell is reaped last, once its session has no running process
// left, so that its session id cannot be reused by another session while the reader still
// signals by it.
class PtySession {
 public:
  // Output bytes held for the page before the reader stops reading the terminal.
  static constexpr std::size_t kOutputLimit = 4u << 20;
  // The most output one take hands over: about what the page parses in one frame, so that
  // no single answer makes the page (or the bridge) busy for longer than that.
  static constexpr std::size_t kTakeLimit = 128u << 10;
  // The most output a notice carries: a typed key's echo or a prompt travels with the
  // notice itself instead of in the answer to a read that the notice would ask for.
  static constexpr std::size_t kNoticeLimit = 4u << 10;
  // Time the terminal's processes get to end after the hang-up before they are killed.
  static constexpr std::chrono::milliseconds kKillGrace{1000};

  // Takes ownership of `child` (started on a terminal of `rows` x `cols`) and starts the
  // reader thread. Throws CommandError("failed to spawn thread") when the thread cannot start
  // (the caller then still owns `child`).
  PtySession(std::uint64_t id, SpawnedPty child, int rows, int cols,
             std::shared_ptr<OutputNotifier> notifier);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }

  // The oldest queued output, at most kTakeLimit bytes and whole characters only (the rest
  // stays queued for the next take), numbered; resumes a reader paused by a full queue.
  OutputPiece take_output();
  // For the output notice: at most kNoticeLimit bytes of whole characters from the front
  // of the queue, and whether more is left; nothing when the queue is empty. Carries no
  // output until the queue has been read once since the session started or was attached
  // anew (take_screen): before that no page may be ready to draw it.
  std::optional<OutputNotice> take_notice();
  // For a page that attaches anew: the screen with all output so far drawn on it, unread
  // output included, which is dropped from the queue; what comes later is read as usual.
  ScreenSnapshot take_screen();
  // How the shell ended, once it has.
  std::optional<ShellExit> shell_exit() const;
  std::size_t queued_bytes() const;
  // Writes what the terminal accepts now and leaves the rest to the reader thread; never
  // blocks. Throws CommandError with the system's text on failure.
  void write(std::string_view data);
  void resize(std::uint16_t rows, std::uint16_t cols);
  // What runs in the foreground now (looked up afresh); listeners hear of a change.
  std::optional<ForegroundProcess> foreground();
  // Starts the end of the session described above: drops queued output and hangs up.
  // Returns at once; the reader thread ends when the shell has been reaped, after which the
  // session holds no descriptor, no process and no running thread. Calling again does
  // nothing more.
  void begin_close();
  bool finished() const { return finished_.load(); }
  void join();

 private:
  using Clock = std::chrono::steady_clock;
  void run();
  void wake();
  void drain_wake();
  void check_shell_exited();
  void note_shell_exit(const ShellExit& exit);
  void reap_shell();
  void read_master(int fd, char* buf, std::size_t size);
  void push_output(std::string text);
  void flush_pending_locked();
  void close_master_locked();
  void check_foreground(int master);
  std::string take_locked(std::size_t limit);
  void after_take_locked();

  const std::uint64_t id_;
  const pid_t pid_;
  const std::shared_ptr<OutputNotifier> notifier_;

  // Owned by the reader thread.
  UniqueFd pid_fd_;            // none when pidfds are unavailable, or once the shell is reaped
  Utf8StreamDecoder decoder_;  //
  bool shell_exited_ = false;  // the shell has ended (still a zombie until reaped)
  bool session_over_ = false;  // nothing runs in the session any more and the shell is reaped
  bool hung_up_ = false;
  bool rest_hung_up_ = false;  // every process of the session has had its SIGHUP
  Clock::time_point hang_rest_at_{};
  bool killed_ = false;
  Clock::time_point kill_at_{};
  Clock::time_point give_up_at_{};  // stop waiting for killed processes that do not die
  Clock::time_point next_scan_{};
  ForegroundWatch foreground_;  // shared with the command threads (has its own lock)

  mutable std::mutex mu_;
  UniqueFd wake_fd_;  // closed by the reader thread when it ends
  int master_ = -1;
  std::string queued_;
  std::size_t queued_off_ = 0;  // bytes of queued_ already taken (dropped lazily)
  bool paused_ = false;         // reader stopped reading because the queue is full
  bool read_once_ = false;      // the queue was read since the start or the last snapshot
  std::uint64_t next_seq_ = 0;  // the number of the next piece taken with output
  std::string pending_in_;
  std::size_t pending_off_ = 0;
  bool eof_ = false;  // the slave side is gone
  bool closing_ = false;
  bool thread_done_ = false;
  std::optional<ShellExit> exit_;  // how the shell ended, once it has

  // The screen, fed by the reader thread before the output is queued. Locked before mu_
  // where both are held, so that a snapshot holds all output queued so far and no more.
  mutable std::mutex screen_mu_;
  TerminalScreen screen_;

  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace kelvra
