#pragma once
// The project commands: status, file tree, file snapshot, file reads and file pairs.
#include "app/command.h"

namespace kelvra {
CommandGroup project_commands();
}  // namespace kelvra
