#pragma once
// Commands on the windows of the window table, addressed by label, events sent by a page,
// and the application's version. Without windows (the command line) every window is
// missing: "<label> window not found". Positions and sizes read back are physical pixels;
// `logical` says which unit a position or size being set is in.
#include "app/command.h"

namespace kelvra {
CommandGroup window_commands();
}  // namespace kelvra
