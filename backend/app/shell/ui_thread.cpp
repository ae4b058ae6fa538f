/*
 * Remembers one thread's id and compares callers against it; until mark_ui_thread() has run, the
 * id matches no running thread, so every check fails.
 */
#include "app/shell/ui_thread.h"

#include <stdexcept>
#include <string>
#include <thread>

namespace kelvra {
namespace {
std::thread::id g_ui_thread;
}

void mark_ui_thread() {
  g_ui_thread = std::this_thread::get_id();
}

bool on_ui_thread() {
  return std::this_thread::get_id() == g_ui_thread;
}

void require_ui_thread(const char* what) {
  if (!on_ui_thread()) {
    throw std::logic_error(std::string(what) + " must run on the UI thread");
  }
}

}  // namespace kelvra
