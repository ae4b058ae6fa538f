#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, the parent terminal closed) end the process in
// order instead of on the spot: the command that is running finishes (a save in progress is
// completed), no further command starts, the objects of the run are destroyed as usual (so
// every terminal is closed and the processes it started are ended, see PtyState), and then
// the process dies of the signal it received, raised again with the default disposition, so
// that its parent sees how it ended (a shell reports 143 for SIGTERM, 130 for SIGINT and 129
// for SIGHUP). A signal the process was started with ignored (nohup, a background job)
// stays ignored.
//
// Declare one of the two guards below before the state it has to outlive: its destructor,
// which runs after that state is gone, raises the signal again. Further signals that come
// while the process is ending are ignored; the first one decides how it dies. Only one
// guard may exist at a time.
#include <signal.h>

#include <iterator>

namespace kelvra {

// The signals that end the process in order, also for code that handles them itself for a
// while (a task of `invoke` is cancelled by them).
inline constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// For the window app: the signal is taken from the GLib main loop (a unix signal source of
// the default main context), that is between two events and so never inside a command, and
// `quit` is called to end the loop.
class QuitLoopOnSignal {
 public:
  explicit QuitLoopOnSignal(void (*quit)());
  ~QuitLoopOnSignal();
  QuitLoopOnSignal(const QuitLoopOnSignal&) = delete;
  QuitLoopOnSignal& operator=(const QuitLoopOnSignal&) = delete;

 private:
  unsigned sources_[std::size(kTerminationSignals)] = {};
};

// For `invoke`: once a signal has come, standard input as read through std::cin ends at
// the next line: a command that is running finishes and answers, and a loop reading
// commands line by line with std::getline(std::cin, …) stops before the next one, even if
// it is already waiting for input or the next line has already arrived.
class EndInputOnSignal {
 public:
  EndInputOnSignal();
  ~EndInputOnSignal();
  EndInputOnSignal(const EndInputOnSignal&) = delete;
  EndInputOnSignal& operator=(const EndInputOnSignal&) = delete;

  class Input;

 private:
  Input* input_;
  void* previous_buffer_;
};

// Whether one of those signals has come while a guard existed.
bool termination_requested();

// A descriptor that becomes readable, and stays so, when one of those signals comes while an
// EndInputOnSignal exists (-1 without one). A reader of standard input that does not go
// through std::cin (`invoke --stdin` reads the descriptor itself, to tell a failed read from
// the end of its input) waits on it beside its input and stops before the next line.
int termination_wake_fd();

}  // namespace kelvra
