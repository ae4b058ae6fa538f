#pragma once
// One live terminal session: the master side of its pseudo-terminal, its shell, and the
// reader thread that moves output into a bounded queue, feeds pending input to the terminal
// and reaps the shell.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/text.h"
#include "pty/pty_spawn.h"

namespace kelvra {

// The output listener shared by every session of a table (it may outlive the table's lock).
class OutputNotifier {
 public:
  void set(std::function<void(std::uint64_t)> fn);
  void notify(std::uint64_t id);

 private:
  std::mutex mu_;
  std::function<void(std::uint64_t)> fn_;
};

class PtySession {
 public:
  // Output bytes held for the page before the reader stops reading the terminal.
  static constexpr std::size_t kOutputLimit = 4u << 20;
  // Time a closed shell gets to obey the typed "exit" before it is hung up.
  static constexpr std::chrono::milliseconds kCloseGrace{2000};
  // Time a hung-up shell gets before it is killed when the whole table is torn down.
  static constexpr std::chrono::milliseconds kTeardownKillGrace{1000};

  // Takes ownership of `child` and starts the reader thread. Throws CommandError("failed to
  // spawn thread") when the thread cannot start (the caller then still owns `child`).
  PtySession(std::uint64_t id, std::uint64_t owner, SpawnedPty child,
             std::shared_ptr<OutputNotifier> notifier);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  std::uint64_t owner() const { return owner_; }
  pid_t pid() const { return pid_; }

  // Everything queued so far; resumes a reader paused by a full queue.
  std::string take_output();
  std::size_t queued_bytes() const;
  // Writes what the terminal accepts now and leaves the rest to the reader thread; never
  // blocks. Throws CommandError with the system's text on failure.
  void write(std::string_view data);
  void resize(std::uint16_t rows, std::uint16_t cols);
  // Types "exit" (unless `immediate`), drops queued output, and has the reader thread hang
  // up the shell if it is still running after the grace period (at once when `immediate`).
  // The thread ends once the shell is reaped. Calling again with `immediate` hastens it.
  void begin_close(bool immediate);
  bool finished() const { return finished_.load(); }
  void join();

 private:
  using Clock = std::chrono::steady_clock;
  void run();
  void wake();
  void drain_wake();
  void try_reap();
  void read_master(int fd, char* buf, std::size_t size);
  void push_output(std::string text);
  void flush_pending_locked();
  void hang_up_locked(Clock::time_point now);
  void close_master_locked();
  int poll_timeout_locked(Clock::time_point now) const;

  const std::uint64_t id_;
  const std::uint64_t owner_;
  const pid_t pid_;
  const std::shared_ptr<OutputNotifier> notifier_;
  int wake_fd_ = -1;
  int pid_fd_ = -1;            // owned by the reader thread; -1 when pidfds are unavailable
  Utf8StreamDecoder decoder_;  // owned by the reader thread

  mutable std::mutex mu_;
  int master_ = -1;
  std::string queued_;
  bool paused_ = false;  // reader stopped reading because the queue is full
  std::string pending_in_;
  std::size_t pending_off_ = 0;
  bool eof_ = false;     // the slave side is gone
  bool reaped_ = false;  // the shell has been waited for
  bool closing_ = false;
  bool immediate_ = false;
  bool hung_up_ = false;
  bool killed_ = false;
  bool thread_done_ = false;
  pid_t foreground_ = -1;
  Clock::time_point hangup_at_{};
  Clock::time_point kill_at_{};

  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace kelvra
