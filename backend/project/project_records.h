#pragma once
// The records the project commands return. Paths are kept as the raw bytes found on disk
// or printed by Git; the JSON form decodes them as lossy UTF-8. Keys leave in declaration
// order, camelCase.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace kelvra {

struct ProjectChangedFile {
  std::string path;                     // relative to the repository root
  std::optional<std::string> old_path;  // former path of a rename
  std::string status;                   // Git's two status letters, blanks trimmed
  std::uint32_t additions = 0;
  std::uint32_t deletions = 0;
  bool is_untracked = false;
};

struct ProjectStatus {
  std::string root_path;
  std::optional<std::string> git_root;  // isGitRepo is git_root.has_value()
  std::optional<std::string> branch;
  std::optional<std::string> upstream;
  std::vector<ProjectChangedFile> files;
  std::uint32_t additions = 0;
  std::uint32_t deletions = 0;
};

struct ProjectFileEntry {
  std::string path;  // relative to the project directory
  bool is_dir = false;
  std::optional<std::uint64_t> size;  // regular files only
};

struct ProjectFileSnapshotEntry {
  std::string path;  // relative to the project directory
  std::uint64_t size = 0;
  std::uint64_t modified_ms = 0;
};

struct ProjectFilePair {
  std::string path;  // exactly as requested
  std::string old_content;
  std::string new_content;
};

void to_json(Json& j, const ProjectChangedFile& f);
void to_json(Json& j, const ProjectStatus& s);
void to_json(Json& j, const ProjectFileEntry& e);
void to_json(Json& j, const ProjectFileSnapshotEntry& e);
void to_json(Json& j, const ProjectFilePair& p);
// The same, taking the texts over instead of copying megabytes.
void to_json(Json& j, ProjectFilePair&& p);

}  // namespace kelvra
