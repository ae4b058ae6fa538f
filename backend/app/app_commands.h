#pragma once
// Commands of the windows: the folder picker, desktop notifications and the pet window.
#include "app/command.h"

namespace kelvra {
CommandGroup app_commands();
}  // namespace kelvra
