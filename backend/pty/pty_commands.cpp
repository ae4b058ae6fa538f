// Placeholder until this subsystem is implemented.
#include "pty/pty_commands.h"

namespace kelvra {
Json cmd_pty_create(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_pty_read(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_pty_write(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_pty_resize(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
Json cmd_pty_close(const CommandContext&, const Args&) { throw CommandError("not implemented"); }
}  // namespace kelvra
