// Placeholder until this subsystem is implemented.
#include "platform/platform_commands.h"

namespace kelvra {
Json cmd_get_platform_info(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_get_app_resources(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_dir_exists(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
}  // namespace kelvra
