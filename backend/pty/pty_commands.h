#pragma once
#include "app/command.h"

namespace kelvra {
Json cmd_pty_create(const CommandContext& ctx, const Args& args);
Json cmd_pty_read(const CommandContext& ctx, const Args& args);
Json cmd_pty_write(const CommandContext& ctx, const Args& args);
Json cmd_pty_resize(const CommandContext& ctx, const Args& args);
Json cmd_pty_close(const CommandContext& ctx, const Args& args);
Json cmd_pty_attach(const CommandContext& ctx, const Args& args);
Json cmd_pty_foreground(const CommandContext& ctx, const Args& args);
}  // namespace kelvra
