#pragma once
#include "app/command.h"

namespace kelvra {
Json cmd_pet_configure_overlay(const CommandContext&, const Args&);
Json cmd_pet_is_cursor_inside(const CommandContext&, const Args&);
// Opens the native folder chooser and answers once the user closed it: the chosen folder,
// or null when cancelled.
Json cmd_pick_folder(const CommandContext&, const Args&);
// Shows a desktop notification; true when it was shown.
Json cmd_notify_desktop(const CommandContext&, const Args&);
}  // namespace kelvra
