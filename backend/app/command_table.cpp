// The one table of backend commands: every subsystem's rows (declared beside its handlers in
// `<subsystem>_commands.cpp`) joined in a fixed order. The page bridge and
// `kelvra-workspace invoke` both look commands up here.
#include "agents/agent_commands.h"
#include "app/app_commands.h"
#include "app/command.h"
#include "app/window_commands.h"
#include "git/git_commands.h"
#include "openspec/openspec_commands.h"
#include "platform/platform_commands.h"
#include "project/project_commands.h"
#include "pty/pty_commands.h"
#include "storage/storage_commands.h"

namespace kelvra {

const CommandTable& the_command_table() {
  static const CommandTable table = build_command_table({
      storage_commands(),
      pty_commands(),
      platform_commands(),
      project_commands(),
      git_commands(),
      agent_commands(),
      app_commands(),
      window_commands(),
      openspec_commands(),
  });
  return table;
}

}  // namespace kelvra
