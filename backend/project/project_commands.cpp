// The five project commands: thin wrappers that turn arguments into calls and records into
// JSON.
#include "project/project_commands.h"

#include "git/git_runner.h"
#include "project/file_access.h"
#include "project/file_walk.h"
#include "project/project_status.h"

namespace kelvra {
namespace {

template <typename Entry>
Json to_array(const std::vector<Entry>& entries) {
  Json list = Json::array();
  list.get_ref<Json::array_t&>().reserve(entries.size());
  for (const auto& e : entries) list.push_back(e);
  return list;
}

}  // namespace

Json cmd_project_status(const CommandContext&, const Args& args) {
  return project_status(args.str("rootPath"));
}

Json cmd_project_file_tree(const CommandContext&, const Args& args) {
  return to_array(collect_file_tree(normalize_root(args.str("rootPath"))));
}

Json cmd_project_file_snapshot(const CommandContext&, const Args& args) {
  return to_array(collect_file_snapshot(normalize_root(args.str("rootPath"))));
}

Json cmd_project_read_file(const CommandContext&, const Args& args) {
  return read_project_file(args.str("rootPath"), args.str("relativePath"));
}

Json cmd_project_file_pair(const CommandContext&, const Args& args) {
  return project_file_pair(args.str("rootPath"), args.str("relativePath"),
                           args.opt_str("oldRelativePath"));
}

}  // namespace kelvra
