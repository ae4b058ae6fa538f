#pragma once
// A request to stop, shared between whoever may ask (the page, a signal, shutdown) and the
// work that checks it. Work that sleeps in poll() adds fd() to its set and wakes up when
// the request comes.
#include <atomic>

#include "common/errors.h"
#include "common/unique_fd.h"

namespace kelvra {

class CancelToken {
 public:
  CancelToken();  // throws CommandError when no descriptor is left
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  // Asks the work to stop. Idempotent; callable from any thread and from a signal handler.
  void cancel() noexcept;
  bool cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
  // Becomes readable once cancel() was called, and stays readable.
  int fd() const noexcept { return fd_.get(); }

 private:
  std::atomic<bool> cancelled_{false};
  UniqueFd fd_;
};

// Thrown by work that stopped because its token was cancelled; the caller sees "Cancelled".
class Cancelled : public CommandError {
 public:
  Cancelled() : CommandError("Cancelled") {}
};

}  // namespace kelvra
