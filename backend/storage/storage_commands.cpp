// Placeholder until this subsystem is implemented.
#include "storage/storage_commands.h"

namespace kelvra {
Json cmd_load_workspaces(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_save_workspaces(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_load_terminals(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_save_terminals(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_load_history(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_save_history(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_load_activity(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_save_activity(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_load_settings(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_save_settings(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_get_storage_stats(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_clear_storage(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_keep_storage_copy(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
}  // namespace kelvra
