#pragma once
// Git's commands and the records Git operations share with other subsystems
// (OperationResult: the result of every state-changing Git command and of the installers).
#include "app/command.h"

namespace kelvra {
CommandGroup git_commands();
}  // namespace kelvra
