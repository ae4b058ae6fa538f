#pragma once
#include "app/command.h"

namespace kelvra {
Json cmd_load_workspaces(const CommandContext&, const Args&);
Json cmd_save_workspaces(const CommandContext&, const Args&);
Json cmd_load_terminals(const CommandContext&, const Args&);
Json cmd_save_terminals(const CommandContext&, const Args&);
Json cmd_load_history(const CommandContext&, const Args&);
Json cmd_save_history(const CommandContext&, const Args&);
Json cmd_load_activity(const CommandContext&, const Args&);
Json cmd_save_activity(const CommandContext&, const Args&);
Json cmd_load_settings(const CommandContext&, const Args&);
Json cmd_save_settings(const CommandContext&, const Args&);
Json cmd_get_storage_stats(const CommandContext&, const Args&);
Json cmd_clear_storage(const CommandContext&, const Args&);
// Keeps a copy of one document beside it before the page overwrites a rejected record.
Json cmd_keep_storage_copy(const CommandContext&, const Args&);
}  // namespace kelvra
