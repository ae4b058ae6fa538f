#pragma once
// Parsers for Git's NUL-separated machine output. With -z Git prints every path byte for
// byte (no quoting, no escapes), so names with blanks, quotes, backslashes, line breaks or
// non-ASCII letters come back exactly.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "project/project_records.h"

namespace kelvra {

// `git status --porcelain=v1 -z` output: one record per entry, in Git's order, with
// path, oldPath (renames only), status and isUntracked filled in and counts at 0.
std::vector<ProjectChangedFile> parse_status_z(std::string_view out);

struct LineCounts {
  std::uint32_t additions = 0;
  std::uint32_t deletions = 0;
};

// One entry of `git diff --numstat -z` output: the path (the new path of a rename), the
// old path of a rename ("" otherwise) and the counts. Binary files ("-") count 0/0.
struct NumstatEntry {
  std::string path;
  std::string old_path;
  LineCounts counts;
};

// Every entry of `git diff --numstat -z` output, in Git's order.
std::vector<NumstatEntry> parse_numstat_entries_z(std::string_view out);

// `git diff --numstat -z` output: counts by path (the new path of a rename). When a path
// appears twice, its first entry wins.
std::unordered_map<std::string, LineCounts> parse_numstat_z(std::string_view out);

// An unsigned 32-bit decimal with an optional leading "+"; 0 when it does not parse.
std::uint32_t parse_count(std::string_view field);

}  // namespace kelvra
