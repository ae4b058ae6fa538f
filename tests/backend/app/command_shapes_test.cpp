// Every command of the table, called once as the page would, answers with the shape its row
// declares: run_command checks each result against it, so a handler that returns a record
// with a key missing, renamed, reordered or of another type fails here. A command added to
// the table without a call below fails the coverage check at the end.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/window_host.h"
#include "git/git_repo.h"
#include "git/temp_repo.h"
#include "process/process_runner.h"
#include "pty/pty_state.h"
#include "support/env_guard.h"
#include "support/fake_windows.h"

namespace kelvra {
namespace {

struct Call {
  const char* command;
  Json args;
};

TEST(CommandShapes, EveryCommandAnswersWithItsDeclaredShape) {
  testing::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit_all();
  repo.write("a.txt", "one\ntwo\n");
  repo.write("new.txt", "new\n");
  testing::TempDir data;
  testing::TempDir home;
  testing::write_file(home / ".profile", "");
  testing::EnvGuard env;
  env.set("XDG_DATA_HOME", data.path());
  env.set("HOME", home.path());
  const std::string root = repo.path();
  // A merge stopped on conflicts in c.txt and d.txt, for the conflict commands.
  testing::TempRepo conflict;
  conflict.write("c.txt", "base\n");
  conflict.write("d.txt", "base\n");
  conflict.commit_all();
  conflict.git({"switch", "-q", "-c", "other"});
  conflict.write("c.txt", "theirs\n");
  conflict.write("d.txt", "theirs\n");
  conflict.commit_all();
  conflict.git({"switch", "-q", "main"});
  conflict.write("c.txt", "ours\n");
  conflict.write("d.txt", "ours\n");
  conflict.commit_all();
  run_git_output(conflict.path(), {"merge", "other"});
  const std::string merging = conflict.path();
  // A second worktree of `repo` (inside a folder of the test) and an ignored file to copy.
  testing::TempDir worktrees;
  const std::string linked = worktrees / "linked";
  repo.git({"worktree", "add", "-q", "-b", "linked", linked});
  repo.write(".gitignore", ".env\n");
  repo.write(".env", "KEY=1\n");

  // In order: later calls use what earlier ones left (a saved document, a terminal).
  const std::vector<Call> calls = {
      {"save_workspaces", {{"data", "[]"}}},
      {"load_workspaces", nullptr},
      {"save_terminals", {{"data", "[]"}}},
      {"load_terminals", nullptr},
      {"save_history", {{"data", "[]"}}},
      {"load_history", nullptr},
      {"save_settings", {{"data", "{}"}}},
      {"load_settings", nullptr},
      {"save_activity", {{"data", "[]"}}},
      {"load_activity", nullptr},
      {"get_storage_stats", nullptr},
      {"keep_storage_copy", {{"storageType", "settings"}}},  // a path
      {"clear_storage", {{"storageType", "all"}}},
      {"keep_storage_copy", {{"storageType", "settings"}}},  // null: nothing to copy
      {"pty_create", {{"cwd", root}, {"terminalId", "t1"}}},
      {"pty_foreground", {{"id", 0}}},
      {"pty_attach", {{"terminalId", "t1"}}},
      {"pty_write", {{"id", 0}, {"data", "exit\n"}}},
      {"pty_resize", {{"id", 0}, {"rows", 30}, {"cols", 100}}},
      {"pty_read", {{"id", 0}}},
      {"pty_close", {{"id", 0}}},
      {"get_platform_info", nullptr},
      {"get_app_resources", nullptr},
      {"dir_exists", {{"path", root}}},
      {"graphics_info", nullptr},
      {"project_status", {{"rootPath", root}}},
      {"project_file_pair", {{"rootPath", root}, {"relativePath", "a.txt"}}},
      {"project_file_tree", {{"rootPath", root}}},
      {"project_file_snapshot", {{"rootPath", root}}},
      {"project_read_file", {{"rootPath", root}, {"relativePath", "a.txt"}}},
      {"git_lens_summary", {{"rootPath", root}}},
      {"git_lens_branches", {{"rootPath", root}}},
      {"git_lens_commits", {{"rootPath", root}, {"allBranches", true}, {"limit", 5}}},
      {"git_lens_worktrees", {{"rootPath", root}}},
      {"list_git_worktrees", {{"path", root}}},
      // main has its worktree already: found, nothing created.
      {"git_lens_ensure_worktree",
       {{"rootPath", root}, {"branchName", "main"}, {"isRemote", false}}},
      {"git_lens_ensure_branch", {{"rootPath", root}, {"branchName", "main"}}},
      {"git_lens_ignored_files", {{"rootPath", root}}},
      {"git_lens_copy_into_worktree",
       {{"rootPath", root}, {"worktreePath", linked}, {"paths", Json::array({".env"})}}},
      {"git_lens_fetch", {{"rootPath", root}}},
      {"git_lens_pull", {{"rootPath", root}}},  // no upstream: a failed result
      {"git_lens_push", {{"rootPath", root}}},
      {"git_lens_checkout_branch",
       {{"rootPath", root}, {"branchName", "main"}, {"isRemote", false}}},
      {"git_lens_merge_branch", {{"rootPath", root}, {"fromBranch", "main"}, {"toBranch", "main"}}},
      {"git_lens_rebase_branch",
       {{"rootPath", root}, {"upstreamBranch", "main"}, {"branchToRebase", "main"}}},
      {"git_lens_cherry_pick",
       {{"rootPath", root}, {"commitHash", std::string(40, '0')}, {"targetBranch", "main"}}},
      {"git_lens_conflicted_files", {{"rootPath", merging}}},
      {"git_lens_file_stages", {{"rootPath", merging}, {"filePath", "c.txt"}}},
      {"git_lens_operation", {{"rootPath", merging}}},  // "merge"
      {"git_lens_abort_operation", {{"rootPath", merging}}},
      // The same conflicts again (a failed result).
      {"git_lens_merge_branch",
       {{"rootPath", merging}, {"fromBranch", "other"}, {"toBranch", "main"}}},
      {"git_lens_accept_version", {{"rootPath", merging}, {"filePath", "c.txt"}, {"stage", 3}}},
      {"git_lens_resolve_conflict",
       {{"rootPath", merging}, {"filePath", "d.txt"}, {"content", "both\n"}}},
      {"git_lens_commit_merge", {{"rootPath", merging}}},
      {"git_lens_operation", {{"rootPath", merging}}},  // null
      {"agent_detect", {{"agentType", "claude"}}},
      {"agent_detect_all", nullptr},
      {"agent_event_answer", {{"requestId", 1}, {"decision", "allow"}}},
      {"openspec_version", nullptr},
      {"pick_folder", {{"title", "Choose"}}},
      {"app_version", nullptr},
      {"window_exists", {{"label", "pet"}}},
      {"window_show", {{"label", "pet"}}},
      {"window_hide", {{"label", "pet"}}},
      {"window_set_position", {{"label", "pet"}, {"x", 1}, {"y", 2}, {"logical", true}}},
      {"window_outer_position", {{"label", "pet"}}},
      {"window_inner_size", {{"label", "pet"}}},
      {"window_scale_factor", {{"label", "pet"}}},
      {"window_set_size", {{"label", "pet"}, {"width", 90}, {"height", 98}, {"logical", true}}},
      {"window_set_size_limits",
       {{"label", "pet"}, {"minWidth", 90}, {"minHeight", 98}, {"logical", true}}},
      {"window_set_focusable", {{"label", "pet"}, {"focusable", true}}},
      {"window_set_all_workspaces", {{"label", "pet"}, {"allWorkspaces", true}}},
      {"window_set_always_on_top", {{"label", "pet"}, {"alwaysOnTop", true}}},
      {"emit_event", {{"event", "tick"}, {"payload", {{"n", 1}}}}},
      {"notify_desktop", {{"title", "t"}, {"body", "b"}, {"tag", "x"}}},
      {"pet_configure_overlay", nullptr},
      {"pet_is_cursor_inside", nullptr},
  };
  // Checked elsewhere: agent_install runs a real installer (agent_install_task_test.cpp
  // calls it with fake ones).
  const std::set<std::string> elsewhere = {"agent_install"};

  PtyState pty;
  GitRepoQueue git_repos;
  AppState state{&pty, nullptr, &git_repos};
  testing::FakeHost windows;
  windows.windows.emplace("main", testing::FakeWindow("main"));
  windows.windows.emplace("pet", testing::FakeWindow("pet"));
  CommandContext ctx{state, 1, &windows};
  ctx.answer = [](Json) {};
  std::set<std::string> called;
  for (const auto& c : calls) {
    const CommandSpec* spec = find_command(c.command);
    ASSERT_NE(spec, nullptr) << c.command;
    try {
      run_command(*spec, ctx, c.args);
    } catch (const CommandError& e) {
      ADD_FAILURE() << c.command << ": " << e.what();
    }
    called.insert(c.command);
  }
  for (const auto& row : command_table()) {
    EXPECT_TRUE(called.count(row.name) || elsewhere.count(row.name))
        << row.name << " has no call in this test";
  }
}

}  // namespace
}  // namespace kelvra
