#pragma once

namespace kelvra {
// Starts the windows and runs the event loop; returns the process exit status.
int run_gtk_app(int argc, char** argv);
}  // namespace kelvra
