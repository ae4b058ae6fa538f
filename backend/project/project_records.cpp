/*
 * Converts the project records to the JSON objects the commands return. Each overload first
 * replaces the target with an empty object, then fills in its keys; a status builds its file list
 * through the overload for a single file. Optional fields are written as null, so their keys are
 * present in every object.
 */
#include "project/project_records.h"

#include "common/text.h"

namespace kelvra {
namespace {

Json opt_text(const std::optional<std::string>& s) {
  return s ? Json(utf8_lossy(*s)) : Json(nullptr);
}

}  // namespace

void to_json(Json& j, const ProjectChangedFile& f) {
  j = Json::object();
  j["path"] = utf8_lossy(f.path);
  j["oldPath"] = opt_text(f.old_path);
  j["status"] = f.status;
  j["additions"] = f.additions;
  j["deletions"] = f.deletions;
  j["isUntracked"] = f.is_untracked;
}

void to_json(Json& j, const ProjectStatus& s) {
  j = Json::object();
  j["rootPath"] = utf8_lossy(s.root_path);
  j["gitRoot"] = opt_text(s.git_root);
  j["isGitRepo"] = s.git_root.has_value();
  j["branch"] = opt_text(s.branch);
  j["upstream"] = opt_text(s.upstream);
  Json files = Json::array();
  for (const auto& f : s.files) files.push_back(f);
  j["files"] = std::move(files);
  j["additions"] = s.additions;
  j["deletions"] = s.deletions;
}

void to_json(Json& j, const ProjectFileEntry& e) {
  j = Json::object();
  j["path"] = utf8_lossy(e.path);
  j["isDir"] = e.is_dir;
  // A size of 0 is still a number here; null means that no size was recorded.
  j["size"] = e.size ? Json(*e.size) : Json(nullptr);
}

void to_json(Json& j, const ProjectFileSnapshotEntry& e) {
  j = Json::object();
  j["path"] = utf8_lossy(e.path);
  j["size"] = e.size;
  j["modifiedMs"] = e.modified_ms;
}

void to_json(Json& j, const ProjectFilePair& p) {
  // The copy is a temporary, so this picks the overload below, which may then empty it while the
  // caller's record stays intact.
  to_json(j, ProjectFilePair(p));
}

void to_json(Json& j, ProjectFilePair&& p) {
  j = Json::object();
  j["path"] = std::move(p.path);
  j["oldContent"] = std::move(p.old_content);
  j["newContent"] = std::move(p.new_content);
}

}  // namespace kelvra
