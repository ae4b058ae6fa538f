#pragma once
#include "app/command.h"

namespace kelvra {
Json cmd_get_platform_info(const CommandContext&, const Args&);
Json cmd_get_app_resources(const CommandContext&, const Args&);
Json cmd_dir_exists(const CommandContext&, const Args&);
Json cmd_graphics_info(const CommandContext&, const Args&);
}  // namespace kelvra
