#pragma once
// The OpenSpec tool's commands.
#include "app/command.h"

namespace kelvra {
CommandGroup openspec_commands();
}  // namespace kelvra
