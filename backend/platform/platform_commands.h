#pragma once
// Platform description, resource use of the application's process tree, a folder existence
// check and the graphics renderer.
#include "app/command.h"

namespace kelvra {
CommandGroup platform_commands();
}  // namespace kelvra
