#include "app/termination.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <streambuf>

namespace kelvra {
namespace {

constexpr const auto& kSignals = kTerminationSignals;

// The first termination signal received (0: none yet). Written from signal handlers.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

void note(int sig) {
  int none = 0;
  received.compare_exchange_strong(none, sig);
}

// A signal the process was started with ignored (a background job of a script, nohup)
// stays ignored.
bool ignored_from_start(int sig) {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Dies of `sig` as if it had never been caught; `_exit(128 + sig)` if that fails.
[[noreturn]] void die_by_signal(int sig) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

std::atomic<bool> guard_exists{false};

void claim_guard() {
  if (guard_exists.exchange(true)) {
    std::fprintf(stderr, "only one termination guard may exist at a time\n");
    std::abort();
  }
}

// --- Window app -------------------------------------------------------------------------

void (*quit_loop)() = nullptr;

gboolean on_loop_signal(gpointer data) {
  const int sig = GPOINTER_TO_INT(data);
  const bool first = received.load() == 0;
  note(sig);
  if (first) quit_loop();
  return G_SOURCE_CONTINUE;  // later signals are ignored while the process ends
}

// --- invoke -----------------------------------------------------------------------------

int wake_pipe[2] = {-1, -1};  // written by the handler, watched while input is awaited
struct sigaction previous_actions[std::size(kSignals)];
bool handler_installed[std::size(kSignals)] = {};

void on_input_signal(int sig) {
  const int saved = errno;
  note(sig);
  const char byte = 1;
  ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

// Thrown from the input buffer when a signal comes in the middle of a line: the stream
// catches it and sets badbit, so the unfinished line is dropped rather than run.
struct InputCutShort {};

}  // namespace

QuitLoopOnSignal::QuitLoopOnSignal(void (*quit)()) {
  claim_guard();
  quit_loop = quit;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (ignored_from_start(kSignals[i])) continue;
    sources_[i] = g_unix_signal_add(kSignals[i], on_loop_signal, GINT_TO_POINTER(kSignals[i]));
  }
}

QuitLoopOnSignal::~QuitLoopOnSignal() {
  for (const unsigned id : sources_) {
    if (id != 0) g_source_remove(id);
  }
  if (const int sig = received.load(); sig != 0) die_by_signal(sig);
  guard_exists = false;
}

// Reads standard input for std::cin and hands it out one line at a time, so that the
// stream comes back here at the start of every line and a signal can end the input there.
class EndInputOnSignal::Input : public std::streambuf {
 public:
  explicit Input(int fd) : fd_(fd) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      if (received.load() != 0) {
        if (at_line_start_) return traits_type::eof();
        throw InputCutShort{};
      }
      if (begin_ < end_) {
        expose_next_piece();
        return traits_type::to_int_type(*gptr());
      }
      if (ended_ || !fill()) return traits_type::eof();
    }
  }

 private:
  // Everything up to and including the next newline (or all that is buffered).
  void expose_next_piece() {
    const void* nl = std::memchr(buf_ + begin_, '\n', end_ - begin_);
    const std::size_t stop = nl != nullptr ? static_cast<const char*>(nl) - buf_ + 1 : end_;
    setg(buf_ + begin_, buf_ + begin_, buf_ + stop);
    at_line_start_ = nl != nullptr;
    begin_ = stop;
  }

  // Waits for input or a signal; false at the end of input, on a read error or a signal.
  bool fill() {
    begin_ = end_ = 0;
    setg(buf_, buf_, buf_);
    for (;;) {
      if (received.load() != 0) return false;
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (fds[1].revents != 0) continue;  // a signal: seen at the top
      const ssize_t n = ::read(fd_, buf_, sizeof buf_);
      if (n > 0) {
        end_ = static_cast<std::size_t>(n);
        return true;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      ended_ = true;
      return false;
    }
  }

  const int fd_;
  char buf_[65536];
  std::size_t begin_ = 0;  // start of what has not been handed out yet
  std::size_t end_ = 0;
  bool at_line_start_ = true;
  bool ended_ = false;
};

EndInputOnSignal::EndInputOnSignal() : input_(nullptr), previous_buffer_(nullptr) {
  claim_guard();
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without a way to wake the reader the signals keep their default effect.
    wake_pipe[0] = wake_pipe[1] = -1;
    return;
  }
  struct sigaction sa {};
  sa.sa_handler = on_input_signal;
  ::sigemptyset(&sa.sa_mask);
  for (const int sig : kSignals) ::sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESTART;  // commands in progress must not see EINTR
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (ignored_from_start(kSignals[i])) continue;
    handler_installed[i] = ::sigaction(kSignals[i], &sa, &previous_actions[i]) == 0;
  }
  input_ = new Input(STDIN_FILENO);
  previous_buffer_ = std::cin.rdbuf(input_);
}

EndInputOnSignal::~EndInputOnSignal() {
  if (input_ != nullptr) std::cin.rdbuf(static_cast<std::streambuf*>(previous_buffer_));
  if (const int sig = received.load(); sig != 0) die_by_signal(sig);
  if (input_ != nullptr) {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      if (handler_installed[i]) ::sigaction(kSignals[i], &previous_actions[i], nullptr);
      handler_installed[i] = false;
    }
    delete input_;
    ::close(wake_pipe[0]);
    ::close(wake_pipe[1]);
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  guard_exists = false;
}

bool termination_requested() {
  return received.load() != 0;
}

int termination_wake_fd() {
  return wake_pipe[0];
}

}  // namespace kelvra
