#pragma once
// The terminal session commands over the process-wide PtyState.
#include "app/command.h"

namespace kelvra {
CommandGroup pty_commands();
}  // namespace kelvra
