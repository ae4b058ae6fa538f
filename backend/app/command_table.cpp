// The one table of backend commands: every subsystem's rows (declared beside its handlers in
// `<subsystem>_commands.cpp`) joined in a fixed order. The page bridge and
// `kelvra-workspace invoke` both look commands up here.
#include "agents/agent_commands.h"
#include "app/app_commands.h"
#include "app/command.h"
#include "app/window_commands.h"
#include "git/git_branch_ops.h"
#include "git/git_commands.h"
#include "git/git_conflicts.h"
#include "git/git_queries.h"
#include "git/git_remote_ops.h"
#include "git/git_worktrees.h"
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
      git_query_commands(),
      git_worktree_commands(),
      git_remote_commands(),
      git_branch_commands(),
      git_conflict_commands(),
      agent_commands(),
      app_commands(),
      window_commands(),
      openspec_commands(),
  });
  return table;
}

}  // namespace kelvra
