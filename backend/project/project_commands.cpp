// The project commands: thin rows that turn arguments into calls; the records' JSON forms
// are in project_records.cpp, their shapes below.
#include "project/project_commands.h"

#include "git/git_runner.h"
#include "project/file_access.h"
#include "project/file_walk.h"
#include "project/project_status.h"

namespace kelvra {
namespace {

// Each element is converted by the to_json overload for its type, found through the element's
// namespace. Starting from Json::array() makes an empty vector come out as [] and not null.
template <typename Entry>
Json to_array(const std::vector<Entry>& entries) {
  Json list = Json::array();
  // Json has no reserve of its own, so this reaches the array inside it; get_ref throws if the
  // value does not already hold an array. The walks can return up to 10000 or 20000 entries, and
  // reserving saves regrowing the list.
  list.get_ref<Json::array_t&>().reserve(entries.size());
  for (const auto& e : entries) list.push_back(e);
  return list;
}

struct RootArgs {
  std::string root_path;
};

struct FileArgs {
  std::string root_path;
  std::string relative_path;
};

// The old path stays optional all the way into project_file_pair, so no old path remains distinct
// from an empty one.
struct PairArgs {
  std::string root_path;
  std::string relative_path;
  std::optional<std::string> old_relative_path;
};

constexpr auto Worker = CommandThread::Worker;

}  // namespace

// Returns the command rows first, then the shapes of the records they name. A row's result type,
// less any "[]", is either a plain type or the name of a shape. The shapes are only strings, so
// the compiler does not check them: a key added or renamed in a to_json function must be changed
// here too. The "?" stands on the fields that to_json may write as null, such as gitRoot and size.
CommandGroup project_commands() {
  // Shared by the three rows whose only argument is the project folder.
  const std::vector<Arg<RootArgs>> root = {{"rootPath", &RootArgs::root_path}};
  return {
      {
          command<RootArgs>({"project_status", Worker, "ProjectStatus"}, root,
                            [](const RootArgs& a) { return project_status(a.root_path); }),
          command<PairArgs>({"project_file_pair", Worker, "ProjectFilePair"},
                            {{"rootPath", &PairArgs::root_path},
                             {"relativePath", &PairArgs::relative_path},
                             {"oldRelativePath", &PairArgs::old_relative_path}},
                            [](const PairArgs& a) {
                              return project_file_pair(a.root_path, a.relative_path,
                                                       a.old_relative_path);
                            }),
          command<RootArgs>({"project_file_tree", Worker, "ProjectFileEntry[]"}, root,
                            [](const RootArgs& a) {
                              // The root is normalized here, before the walk gets it, whereas
                              // project_status takes the raw argument and normalizes it itself.
                              return to_array(collect_file_tree(normalize_root(a.root_path)));
                            }),
          command<RootArgs>({"project_file_snapshot", Worker, "ProjectFileSnapshotEntry[]"}, root,
                            [](const RootArgs& a) {
                              return to_array(collect_file_snapshot(normalize_root(a.root_path)));
                            }),
          command<FileArgs>(
              {"project_read_file", Worker, "string"},
              {{"rootPath", &FileArgs::root_path}, {"relativePath", &FileArgs::relative_path}},
              [](const FileArgs& a) { return read_project_file(a.root_path, a.relative_path); }),
      },
      {
          {"ProjectStatus",
           {{"rootPath", "string"},
            {"gitRoot", "string?"},
            {"isGitRepo", "boolean"},
            {"branch", "string?"},
            {"upstream", "string?"},
            {"files", "ProjectChangedFile[]"},
            {"additions", "number"},
            {"deletions", "number"}}},
          {"ProjectChangedFile",
           {{"path", "string"},
            {"oldPath", "string?"},
            {"status", "string"},
            {"additions", "number"},
            {"deletions", "number"},
            {"isUntracked", "boolean"}}},
          {"ProjectFileEntry", {{"path", "string"}, {"isDir", "boolean"}, {"size", "number?"}}},
          {"ProjectFileSnapshotEntry",
           {{"path", "string"}, {"size", "number"}, {"modifiedMs", "number"}}},
          {"ProjectFilePair",
           {{"path", "string"}, {"oldContent", "string"}, {"newContent", "string"}}},
      },
  };
}

}  // namespace kelvra
