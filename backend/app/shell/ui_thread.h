#pragma once
// The UI thread: the thread that runs GTK's main loop and owns every window.

namespace kelvra {

// Records the calling thread as the UI thread. Called once at start-up, before any window
// exists and before any other thread starts.
void mark_ui_thread();

// Whether the calling thread is the UI thread.
bool on_ui_thread();

// Throws std::logic_error naming `what` when called from any other thread than the one
// mark_ui_thread() recorded.
void require_ui_thread(const char* what);

}  // namespace kelvra
