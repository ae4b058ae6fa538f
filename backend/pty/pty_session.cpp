#include "pty/pty_session.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "common/errors.h"
#include "pty/pty_session_members.h"

namespace kelvra {
namespace {

// Most output the reader takes from the terminal in one go before queueing it.
constexpr std::size_t kReadSize = 65536;
// Without pidfds the reader looks for the shell's exit this often.
constexpr int kExitPollMs = 200;
// While the processes of a closed session are ending, the reader looks for them this often.
constexpr std::chrono::milliseconds kClosingScan{50};
// While jobs outlive a shell that exited on its own, the reader looks for them this often.
constexpr std::chrono::milliseconds kLingerScan{1000};
// How long killed processes that do not die (stuck in the kernel) are waited for.
constexpr std::chrono::milliseconds kKillPatience{5000};

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Writes as much of `data` as the terminal takes without blocking (retrying on EINTR).
struct WriteResult {
  std::size_t done = 0;
  int error = 0;  // errno of a failed write; EAGAIN is no failure
};

WriteResult write_available(int fd, std::string_view data) {
  WriteResult result;
  while (result.done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + result.done, data.size() - result.done);
    if (n > 0) {
      result.done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else {
      result.error = n < 0 ? errno : EIO;
      break;
    }
  }
  return result;
}

}  // namespace

void OutputNotifier::set(std::function<void(std::uint64_t)> fn) {
  std::lock_guard lock(mu_);
  fn_ = std::move(fn);
}

void OutputNotifier::set_foreground(ForegroundFn fn) {
  std::lock_guard lock(mu_);
  foreground_fn_ = std::move(fn);
}

void OutputNotifier::set_exit(ExitFn fn) {
  std::lock_guard lock(mu_);
  exit_fn_ = std::move(fn);
}

void OutputNotifier::notify_exit(std::uint64_t id, const ShellExit& exit) {
  std::lock_guard lock(mu_);
  if (exit_fn_) exit_fn_(id, exit);
}

void OutputNotifier::notify(std::uint64_t id) {
  std::lock_guard lock(mu_);
  if (fn_) fn_(id);
}

void OutputNotifier::notify_foreground(std::uint64_t id,
                                       const std::optional<ForegroundProcess>& fact) {
  std::lock_guard lock(mu_);
  if (foreground_fn_) foreground_fn_(id, fact);
}

PtySession::PtySession(std::uint64_t id, SpawnedPty child, int rows, int cols,
                       std::shared_ptr<OutputNotifier> notifier)
    : id_(id), pid_(child.pid), notifier_(std::move(notifier)), screen_(rows, cols) {
  wake_fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_fd_.valid()) throw_os_error(errno);
  pid_fd_.reset(open_pidfd(pid_));
  master_ = child.master;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    master_ = -1;  // still the caller's
    throw CommandError("failed to spawn thread");
  }
}

PtySession::~PtySession() {
  if (thread_.joinable()) {
    begin_close();
    thread_.join();
  }
  std::lock_guard lock(mu_);
  close_master_locked();
}

void PtySession::join() {
  if (thread_.joinable()) thread_.join();
}

void PtySession::wake() {
  if (!wake_fd_.valid()) return;  // the reader has ended
  const std::uint64_t one = 1;
  ssize_t ignored = ::write(wake_fd_.get(), &one, sizeof one);
  (void)ignored;
}

void PtySession::drain_wake() {
  std::uint64_t count;
  ssize_t ignored = ::read(wake_fd_.get(), &count, sizeof count);
  (void)ignored;
}

OutputPiece PtySession::take_output() {
  std::lock_guard lock(mu_);
  read_once_ = true;
  OutputPiece piece;
  piece.data = take_locked(kTakeLimit);
  if (!piece.data.empty()) piece.seq = next_seq_++;
  after_take_locked();
  return piece;
}

std::optional<OutputNotice> PtySession::take_notice() {
  std::lock_guard lock(mu_);
  if (queued_.size() == queued_off_) return std::nullopt;
  OutputNotice notice;
  if (read_once_) {
    notice.data = take_locked(kNoticeLimit);
    if (!notice.data.empty()) notice.seq = next_seq_++;
    after_take_locked();
  }
  notice.more = queued_.size() > queued_off_;
  return notice;
}

std::string PtySession::take_locked(std::size_t limit) {
  std::string out;
  const std::size_t left = queued_.size() - queued_off_;
  if (left <= limit && queued_off_ == 0) {
    out = std::move(queued_);
    queued_.clear();
    return out;
  }
  std::size_t n = std::min(left, limit);
  // The queue holds whole UTF-8 characters; the rest must start with a character's
  // first byte, not inside one.
  while (n < left && n > 0 &&
         (static_cast<unsigned char>(queued_[queued_off_ + n]) & 0xC0) == 0x80) {
    --n;
  }
  out.assign(queued_, queued_off_, n);
  queued_off_ += n;
  if (queued_off_ == queued_.size()) {
    queued_.clear();
    queued_off_ = 0;
  } else if (queued_off_ >= queued_.size() / 2) {
    // Drop what was taken once it is most of the string: each byte moves at most once.
    queued_.erase(0, queued_off_);
    queued_off_ = 0;
  }
  return out;
}

void PtySession::after_take_locked() {
  bool wake_reader = false;
  if (paused_) {
    paused_ = false;
    wake_reader = true;
  }
  // A job started or ended since the reader last looked: let it tell the page.
  if (master_ >= 0 && !eof_ && foreground_.group_changed(::tcgetpgrp(master_))) {
    wake_reader = true;
  }
  if (wake_reader) wake();
}

ScreenSnapshot PtySession::take_screen() {
  std::lock_guard screen_lock(screen_mu_);
  std::lock_guard lock(mu_);
  ScreenSnapshot snapshot{screen_.snapshot(), screen_.rows(), screen_.cols()};
  std::string().swap(queued_);
  queued_off_ = 0;
  read_once_ = false;
  next_seq_ = 0;
  if (paused_) {
    paused_ = false;
    wake();
  }
  return snapshot;
}

std::optional<ShellExit> PtySession::shell_exit() const {
  std::lock_guard lock(mu_);
  return exit_;
}

std::optional<ForegroundProcess> PtySession::foreground() {
  pid_t pgid = -1;
  {
    std::lock_guard lock(mu_);
    if (master_ >= 0 && !eof_) pgid = ::tcgetpgrp(master_);
  }
  if (auto changed = foreground_.update(pgid, pid_, true)) {
    notifier_->notify_foreground(id_, *changed);
  }
  return foreground_.current();
}

void PtySession::check_foreground(int master) {
  if (auto changed = foreground_.update(::tcgetpgrp(master), pid_, false)) {
    notifier_->notify_foreground(id_, *changed);
  }
}

std::size_t PtySession::queued_bytes() const {
  std::lock_guard lock(mu_);
  return queued_.size() - queued_off_;
}

void PtySession::write(std::string_view data) {
  std::lock_guard lock(mu_);
  if (closing_) return;
  if (eof_ || master_ < 0) throw_os_error(EIO);  // the terminal has been hung up
  if (pending_off_ < pending_in_.size()) {
    // Earlier input is still waiting for the terminal; keep the order.
    pending_in_.append(data);
    return;
  }
  const WriteResult written = write_available(master_, data);
  if (written.error != 0) throw_os_error(written.error);
  const std::size_t done = written.done;
  if (done < data.size()) {
    pending_in_.assign(data.substr(done));
    pending_off_ = 0;
    wake();  // the reader now also waits for room in the terminal
  }
}

void PtySession::resize(std::uint16_t rows, std::uint16_t cols) {
  std::lock_guard screen_lock(screen_mu_);
  std::lock_guard lock(mu_);
  if (master_ < 0) throw_os_error(EBADF);
  struct winsize ws {};
  ws.ws_row = rows;
  ws.ws_col = cols;
  if (::ioctl(master_, TIOCSWINSZ, &ws) != 0) throw_os_error(errno);
  // Output read from now on was written for the new size (at worst a little written for the
  // old one follows, as on any terminal).
  screen_.resize(rows, cols);
}

void PtySession::begin_close() {
  std::lock_guard lock(mu_);
  if (!closing_) {
    closing_ = true;
    std::string().swap(queued_);
    queued_off_ = 0;
    paused_ = false;
  }
  if (thread_done_) {
    close_master_locked();  // nothing ran in the session any more; only the master was left
  } else {
    wake();
  }
}

void PtySession::flush_pending_locked() {
  if (master_ >= 0 && pending_off_ < pending_in_.size()) {
    const WriteResult written =
        write_available(master_, std::string_view(pending_in_).substr(pending_off_));
    // Input the terminal refuses is dropped.
    pending_off_ = written.error != 0 ? pending_in_.size() : pending_off_ + written.done;
  }
  if (pending_off_ >= pending_in_.size()) {
    std::string().swap(pending_in_);
    pending_off_ = 0;
  } else if (pending_off_ > (1u << 20) && pending_off_ * 2 > pending_in_.size()) {
    pending_in_.erase(0, pending_off_);
    pending_off_ = 0;
  }
}

void PtySession::close_master_locked() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtySession::check_shell_exited() {
  // Look without reaping: the zombie keeps the session id reserved (see pty_session.h).
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r == 0 && info.si_pid == pid_) {
    shell_exited_ = true;
    ShellExit exit;
    if (info.si_code == CLD_EXITED) {
      exit.code = info.si_status;
    } else {
      exit.signal = info.si_status;
    }
    note_shell_exit(exit);
  } else if (pid_fd_.valid() && r == 0) {
    // The pidfd turned readable, so the shell has ended; its status is not readable yet.
    shell_exited_ = true;
    note_shell_exit(ShellExit{});
  } else if (r < 0) {
    // Not our child any more (someone else reaped it): its session id may already name
    // another session, so it is not used again.
    shell_exited_ = true;
    session_over_ = true;
  }
}

void PtySession::note_shell_exit(const ShellExit& exit) {
  {
    std::lock_guard lock(mu_);
    if (closing_) return;  // a closed session's end is nobody's news
    exit_ = exit;
  }
  notifier_->notify_exit(id_, exit);
}

void PtySession::reap_shell() {
  int status;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_fd_.close();
  session_over_ = true;
}

void PtySession::push_output(std::string text) {
  if (text.empty()) return;
  bool was_empty;
  {
    std::lock_guard screen_lock(screen_mu_);
    // Parsed without holding the queue, so that reads never wait for it.
    screen_.feed(text);
    std::lock_guard lock(mu_);
    if (closing_) return;
    was_empty = queued_.size() == queued_off_;
    queued_.append(text);
  }
  if (was_empty) notifier_->notify(id_);
}

void PtySession::read_master(int fd, char* buf, std::size_t size) {
  // Take everything the terminal has ready (the kernel hands out a few KiB per read) and
  // queue it as one piece: one lock and at most one wake-up per batch.
  std::size_t got = 0;
  bool ended = false;
  while (got < size) {
    const ssize_t n = ::read(fd, buf + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    ended = !(n < 0 && errno == EAGAIN);  // 0 or EIO: every slave descriptor is closed
    break;
  }
  if (got > 0) push_output(decoder_.decode(std::string_view(buf, got)));
  if (!ended) return;
  push_output(decoder_.finish());
  std::lock_guard lock(mu_);
  eof_ = true;
  std::string().swap(pending_in_);
  pending_off_ = 0;
}

void PtySession::run() {
  ::pthread_setname_np(::pthread_self(), "pty-reader");
  std::vector<char> buf(kReadSize);
  for (;;) {
    bool closing;
    bool hang_up = false;
    bool hang_rest = false;
    bool kill = false;
    short master_events = 0;
    int master = -1;
    auto now = Clock::now();
    {
      std::lock_guard lock(mu_);
      // A live session keeps its master after its processes are gone, for as long as the
      // page has it open; a closed one ends once nothing of it runs any more.
      if (session_over_ && (closing_ || eof_)) break;
      closing = closing_;
      if (closing_ && !hung_up_) {
        hang_up = true;
        hung_up_ = true;
        hang_rest_at_ = now + kKillGrace / 2;
        kill_at_ = now + kKillGrace;
        close_master_locked();  // the kernel hangs the terminal up
        std::string().swap(pending_in_);
        pending_off_ = 0;
      } else if (hung_up_ && !rest_hung_up_ && now >= hang_rest_at_) {
        hang_rest = true;
        rest_hung_up_ = true;
      } else if (hung_up_ && !killed_ && now >= kill_at_) {
        kill = true;
        killed_ = true;
        give_up_at_ = now + kKillPatience;
      }
      paused_ = false;
      if (master_ >= 0 && !eof_) {
        const bool want_read = closing_ || queued_.size() - queued_off_ < kOutputLimit;
        paused_ = !want_read;
        if (want_read) master_events |= POLLIN;
        if (pending_off_ < pending_in_.size()) master_events |= POLLOUT;
      }
      master = master_;
    }

    // Processes are signalled without the lock: a scan of /proc takes a while.
    if (!session_over_) {
      if (hang_rest) signal_session(pid_, {SIGHUP, SIGCONT});
      if (kill) signal_session(pid_, {SIGKILL});
      if (shell_exited_ && (hang_up || kill || now >= next_scan_)) {
        // Jobs started in the background outlive the shell; kill what appeared since.
        const std::size_t left =
            killed_ ? signal_session(pid_, {SIGKILL}) : live_session_members(pid_).size();
        now = Clock::now();
        if (left == 0 || (killed_ && now >= give_up_at_)) {
          reap_shell();
          continue;
        }
        next_scan_ = now + (closing ? kClosingScan : kLingerScan);
      }
    }

    std::optional<Clock::time_point> next;
    const auto consider = [&next](Clock::time_point t) {
      if (!next || t < *next) next = t;
    };
    if (hung_up_ && !rest_hung_up_) consider(hang_rest_at_);
    if (hung_up_ && !killed_) consider(kill_at_);
    if (shell_exited_ && !session_over_) consider(next_scan_);
    // A job that exec'd right after its first output and prints nothing more is still
    // recognised: the loop wakes for the check it skipped (made at the loop's end).
    if (!closing && (master_events & POLLIN) != 0) {
      if (const auto due = foreground_.skipped_check_due()) consider(*due);
    }
    int timeout = -1;
    if (next) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
      timeout = ms < 0 ? 0 : static_cast<int>(ms);
    }
    const bool watch_exit = !shell_exited_;
    if (watch_exit && !pid_fd_.valid() && (timeout < 0 || timeout > kExitPollMs)) {
      timeout = kExitPollMs;
    }

    pollfd fds[3];
    nfds_t count = 0;
    int master_slot = -1;
    int pid_slot = -1;
    fds[count++] = {wake_fd_.get(), POLLIN, 0};
    if (master_events != 0) {
      master_slot = static_cast<int>(count);
      fds[count++] = {master, master_events, 0};
    }
    if (watch_exit && pid_fd_.valid()) {
      pid_slot = static_cast<int>(count);
      fds[count++] = {pid_fd_.get(), POLLIN, 0};
    }
    if (::poll(fds, count, timeout) < 0) continue;  // EINTR

    if (fds[0].revents != 0) drain_wake();
    if (watch_exit && (!pid_fd_.valid() || fds[pid_slot].revents != 0)) {
      check_shell_exited();
    }
    if (master_slot < 0) continue;
    const short revents = fds[master_slot].revents;
    if ((master_events & POLLIN) == 0 && (revents & (POLLHUP | POLLERR)) != 0) {
      // The slave side is gone while the queue is full: pending input has nowhere to go,
      // and the remaining output is read once the page drains the queue.
      std::lock_guard lock(mu_);
      std::string().swap(pending_in_);
      pending_off_ = 0;
      continue;
    }
    if ((revents & POLLOUT) != 0) {
      std::lock_guard lock(mu_);
      flush_pending_locked();
    }
    if ((master_events & POLLIN) != 0 && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      read_master(master, buf.data(), buf.size());
    }
    // Output or a reader's wake-up: a job may have started or ended (an agent prints as it
    // starts, and the shell its prompt when it ends).
    if (!closing) check_foreground(master);
  }
  pid_fd_.close();
  {
    std::lock_guard lock(mu_);
    if (closing_) close_master_locked();
    wake_fd_.close();
    thread_done_ = true;
  }
  finished_ = true;
}

}  // namespace kelvra
