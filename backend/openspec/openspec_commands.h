#pragma once
#include "app/command.h"

namespace kelvra {
Json cmd_openspec_version(const CommandContext&, const Args&);
}  // namespace kelvra
