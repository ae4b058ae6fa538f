/*
 * Turns the NUL-separated text of Git's status and numstat into records. FieldReader hands out one
 * field at a time, and its position is the only parsing state. A record may span several fields,
 * so each loop must consume the extra ones before going on, or they would be read as new records.
 * Entries too short or lacking their tabs are dropped without an error. The fields are views into
 * the caller's text; the records returned own copies.
 */
#include "project/git_status_parse.h"

#include <charconv>

namespace kelvra {
namespace {

// Splits NUL-terminated fields one at a time.
class FieldReader {
 public:
  explicit FieldReader(std::string_view s) : s_(s) {}
  bool done() const { return pos_ >= s_.size(); }
  std::string_view next() {
    // The last field may lack its NUL: for "a\0b" the second call returns "b" and leaves pos_ at
    // 4, past the size of 3, hence the >= in done().
    const std::size_t end = s_.find('\0', pos_);
    const std::size_t stop = end == std::string_view::npos ? s_.size() : end;
    std::string_view field = s_.substr(pos_, stop - pos_);
    pos_ = stop + 1;
    return field;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

std::string trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::uint32_t parse_count(std::string_view field) {
  // std::from_chars accepts no plus sign, so it has to go first.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The whole field must be digits that fit: "12x", "-" and "4294967296" all give 0.
  if (ec != std::errc() || ptr != field.data() + field.size() || field.empty()) return 0;
  return value;
}

std::vector<ProjectChangedFile> parse_status_z(std::string_view out) {
  std::vector<ProjectChangedFile> files;
  FieldReader reader(out);
  while (!reader.done()) {
    const std::string_view entry = reader.next();
    // "XY PATH"; a rename or copy (R or C in either column) is followed by a field holding
    // the original path, which must be consumed even when the record is dropped.
    const bool has_origin = entry.size() >= 2 && (entry[0] == 'R' || entry[0] == 'C' ||
                                                  entry[1] == 'R' || entry[1] == 'C');
    const std::string_view origin = has_origin && !reader.done() ? reader.next() : "";
    // Two status letters, a blank and at least one path byte make 4 the shortest usable entry.
    if (entry.size() <= 3) continue;
    ProjectChangedFile f;
    f.status = trim_blanks(entry.substr(0, 2));
    f.path = std::string(entry.substr(3));
    // A copy's origin is read but not kept, so old_path marks renames only.
    if (has_origin && f.status.find('R') != std::string::npos) f.old_path = std::string(origin);
    f.is_untracked = f.status == "??";
    files.push_back(std::move(f));
  }
  return files;
}

std::vector<NumstatEntry> parse_numstat_entries_z(std::string_view out) {
  std::vector<NumstatEntry> entries;
  FieldReader reader(out);
  while (!reader.done()) {
    // "ADDED\tDELETED\tPATH", or "ADDED\tDELETED\t" followed by two fields, the old and
    // the new path, for a rename.
    const std::string_view entry = reader.next();
    const std::size_t t1 = entry.find('\t');
    if (t1 == std::string_view::npos) continue;
    const std::size_t t2 = entry.find('\t', t1 + 1);
    if (t2 == std::string_view::npos) continue;
    NumstatEntry e;
    e.counts = {parse_count(entry.substr(0, t1)), parse_count(entry.substr(t1 + 1, t2 - t1 - 1))};
    e.path = std::string(entry.substr(t2 + 1));
    // "3\t1\t" followed by "a" and "b" becomes path "b", old path "a", counts 3/1.
    if (e.path.empty()) {
      e.old_path = std::string(reader.next());
      e.path = std::string(reader.next());
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::unordered_map<std::string, LineCounts> parse_numstat_z(std::string_view out) {
  std::unordered_map<std::string, LineCounts> counts;
  for (auto& e : parse_numstat_entries_z(out)) counts.emplace(std::move(e.path), e.counts);
  return counts;
}

}  // namespace kelvra
