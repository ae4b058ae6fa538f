#pragma once
#include "app/command.h"

namespace kelvra {
Json cmd_project_status(const CommandContext&, const Args&);
Json cmd_project_file_tree(const CommandContext&, const Args&);
Json cmd_project_file_snapshot(const CommandContext&, const Args&);
Json cmd_project_read_file(const CommandContext&, const Args&);
Json cmd_project_file_pair(const CommandContext&, const Args&);
}  // namespace kelvra
