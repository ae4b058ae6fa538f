// The one registration table of backend commands: name, arguments (camelCase, as the page
// sends them), thread, handler. The page bridge and `kelvra-workspace invoke` both look
// commands up here.
#include "agents/agent_commands.h"
#include "app/app_commands.h"
#include "app/command.h"
#include "app/window_commands.h"
#include "openspec/openspec_commands.h"
#include "platform/platform_commands.h"
#include "project/project_commands.h"
#include "pty/pty_commands.h"
#include "storage/storage_commands.h"

namespace kelvra {
namespace {
using A = ArgType;
constexpr auto UI = CommandThread::UI;
constexpr auto UILater = CommandThread::UILater;
constexpr auto Worker = CommandThread::Worker;
}  // namespace

const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = {
      // State files
      {"get_storage_stats", {}, UI, cmd_get_storage_stats},
      {"get_platform_info", {}, UI, cmd_get_platform_info},
      {"save_workspaces", {{"data", A::String}}, UI, cmd_save_workspaces},
      {"load_workspaces", {}, UI, cmd_load_workspaces},
      {"save_terminals", {{"data", A::String}}, UI, cmd_save_terminals},
      {"load_terminals", {}, UI, cmd_load_terminals},
      {"save_history", {{"data", A::String}}, UI, cmd_save_history},
      {"load_history", {}, UI, cmd_load_history},
      {"save_activity", {{"data", A::String}}, UI, cmd_save_activity},
      {"load_activity", {}, UI, cmd_load_activity},
      {"save_settings", {{"data", A::String}}, UI, cmd_save_settings},
      {"load_settings", {}, UI, cmd_load_settings},
      {"clear_storage", {{"storageType", A::String}}, UI, cmd_clear_storage},
      {"keep_storage_copy", {{"storageType", A::String}}, UI, cmd_keep_storage_copy},
      // Terminal sessions
      {"pty_create", {{"cwd", A::OptString}, {"terminalId", A::OptString}}, UI, cmd_pty_create},
      {"pty_attach", {{"terminalId", A::String}}, UI, cmd_pty_attach},
      {"pty_read", {{"id", A::U64}}, UI, cmd_pty_read},
      {"pty_write", {{"id", A::U64}, {"data", A::String}}, UI, cmd_pty_write},
      {"pty_resize", {{"id", A::U64}, {"rows", A::U16}, {"cols", A::U16}}, UI, cmd_pty_resize},
      {"pty_close", {{"id", A::U64}}, UI, cmd_pty_close},
      {"pty_foreground", {{"id", A::U64}}, UI, cmd_pty_foreground},
      // Platform
      {"get_app_resources", {}, UI, cmd_get_app_resources},
      {"dir_exists", {{"path", A::String}}, UI, cmd_dir_exists},
      {"graphics_info", {}, Worker, cmd_graphics_info},
      // Project access
      {"project_status", {{"rootPath", A::String}}, Worker, cmd_project_status},
      {"project_file_pair",
       {{"rootPath", A::String}, {"relativePath", A::String}, {"oldRelativePath", A::OptString}},
       Worker,
       cmd_project_file_pair},
      {"project_file_tree", {{"rootPath", A::String}}, Worker, cmd_project_file_tree},
      {"project_file_snapshot", {{"rootPath", A::String}}, Worker, cmd_project_file_snapshot},
      {"project_read_file",
       {{"rootPath", A::String}, {"relativePath", A::String}},
       Worker,
       cmd_project_read_file},
      // Agents
      {"agent_detect", {{"agentType", A::String}}, Worker, cmd_agent_detect},
      {"agent_detect_all", {}, Worker, cmd_agent_detect_all},
      {"agent_install", {{"agentType", A::String}}, Worker, cmd_agent_install},
      // Windows
      {"pick_folder", {{"title", A::String}}, UILater, cmd_pick_folder, true},
      {"notify_desktop",
       {{"title", A::String}, {"body", A::String}, {"tag", A::String}},
       UI,
       cmd_notify_desktop,
       true},
      // OpenSpec
      {"openspec_version", {}, Worker, cmd_openspec_version},
      // Windows, by label
      {"app_version", {}, UI, cmd_app_version},
      {"window_exists", {{"label", A::String}}, UI, cmd_window_exists},
      {"window_show", {{"label", A::String}}, UI, cmd_window_show},
      {"window_hide", {{"label", A::String}}, UI, cmd_window_hide},
      {"window_set_position",
       {{"label", A::String}, {"x", A::I32}, {"y", A::I32}, {"logical", A::Bool}},
       UI,
       cmd_window_set_position},
      {"window_outer_position", {{"label", A::String}}, UI, cmd_window_outer_position},
      {"window_inner_size", {{"label", A::String}}, UI, cmd_window_inner_size},
      {"window_scale_factor", {{"label", A::String}}, UI, cmd_window_scale_factor},
      {"window_set_size",
       {{"label", A::String}, {"width", A::U32}, {"height", A::U32}, {"logical", A::Bool}},
       UI,
       cmd_window_set_size},
      {"window_set_size_limits",
       {{"label", A::String},
        {"minWidth", A::OptU32},
        {"minHeight", A::OptU32},
        {"maxWidth", A::OptU32},
        {"maxHeight", A::OptU32},
        {"logical", A::Bool}},
       UI,
       cmd_window_set_size_limits},
      {"window_set_focusable",
       {{"label", A::String}, {"focusable", A::Bool}},
       UI,
       cmd_window_set_focusable},
      {"window_set_all_workspaces",
       {{"label", A::String}, {"allWorkspaces", A::Bool}},
       UI,
       cmd_window_set_all_workspaces},
      {"window_set_always_on_top",
       {{"label", A::String}, {"alwaysOnTop", A::Bool}},
       UI,
       cmd_window_set_always_on_top},
      {"emit_event",
       {{"event", A::String}, {"payload", A::Any}, {"target", A::OptString}},
       UI,
       cmd_emit_event},
      // Desktop pet
      {"pet_configure_overlay", {}, UI, cmd_pet_configure_overlay},
      {"pet_is_cursor_inside", {}, UI, cmd_pet_is_cursor_inside},
  };
  return table;
}

}  // namespace kelvra
