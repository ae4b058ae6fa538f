// Placeholder until this subsystem is implemented.
#include "project/project_commands.h"

namespace kelvra {
Json cmd_project_status(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_project_file_tree(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_project_file_snapshot(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_project_read_file(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_project_file_pair(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
}  // namespace kelvra
