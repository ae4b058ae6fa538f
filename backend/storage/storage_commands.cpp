// The state-file commands: a load/save pair per document of the document table, sizes,
// clearing, and keeping a copy of a document the page rejected.
#include "storage/storage_commands.h"

#include "common/excerpt.h"
#include "common/text.h"
#include "storage/data_dir.h"
#include "storage/document_save.h"
#include "storage/storage_files.h"

namespace kelvra {
namespace {

// Called only with type names taken from the document table, so the lookup result is dereferenced
// without a null test. Names that arrive as command arguments go through named_document instead.
std::string load(std::string_view type) {
  return read_storage_file(require_app_data_dir() / find_storage_document(type)->file);
}

void save(std::string_view type, const std::string& data) {
  save_storage_document(require_app_data_dir(), find_storage_document(type)->file, data);
}

// The one document an exact storage type name means, or CommandError for any other.
const StorageDocument& named_document(const std::string& type) {
  const StorageDocument* doc = find_storage_document(type);
  if (doc == nullptr) throw CommandError("Unknown storage type: " + text_excerpt(type));
  return *doc;
}

// Keys are the type name plus "_size", such as "terminals_size", and must match the StorageStats
// record declared in storage_commands. A missing document counts as 0.
Json storage_stats() {
  const auto dir = require_app_data_dir();
  Json stats = Json::object();
  double total = 0;
  for (const StorageDocument& doc : storage_documents()) {
    const double kb = storage_file_kb(dir / doc.file);
    stats[std::string(doc.type) + "_size"] = kb;
    total += kb;
  }
  stats["total_size"] = total;
  return stats;
}

void clear_storage(const std::string& type) {
  const auto dir = require_app_data_dir();
  if (type == "all") {
    // "all" is tested before the lookup, so it needs no table entry. A failed deletion throws out
    // of the loop: documents earlier in the table are then gone and later ones remain.
    for (const StorageDocument& doc : storage_documents()) {
      forget_storage_write(dir / doc.file);
      remove_storage_file(dir / doc.file);
    }
    return;
  }
  const StorageDocument& doc = named_document(type);
  // Forgetting comes first, so a deletion that throws leaves no record behind, and the next save
  // examines the document again instead of relying on an old write.
  forget_storage_write(dir / doc.file);
  remove_storage_file(dir / doc.file);
}

std::optional<std::string> keep_storage_copy(const std::string& type) {
  const auto dir = require_app_data_dir();
  const StorageDocument& doc = named_document(type);
  const std::optional<std::filesystem::path> copy = keep_storage_file_copy(dir / doc.file);
  // A missing document is not an error here: the command's "string?" result is then empty.
  if (!copy) return std::nullopt;
  // A POSIX path is raw bytes and need not be UTF-8, while the result goes out as text.
  return utf8_lossy(copy->native());
}

struct DataArgs {
  std::string data;
};

// Shared by clear_storage and keep_storage_copy, whose argument key is spelled "storageType".
struct StorageTypeArgs {
  std::string storage_type;
};

constexpr auto UI = CommandThread::UI;

}  // namespace

CommandGroup storage_commands() {
  CommandGroup group;
  // One load/save pair per document.
  for (const StorageDocument& doc : storage_documents()) {
    // Each handler captures its own copy of this string, because the handlers are called long
    // after the loop variable is gone.
    const std::string type = doc.type;
    group.commands.push_back(command<DataArgs>({("save_" + type).c_str(), UI, "null"},
                                               {{"data", &DataArgs::data}},
                                               [type](const DataArgs& a) { save(type, a.data); }));
    group.commands.push_back(
        command({("load_" + type).c_str(), UI, "string"}, [type] { return load(type); }));
  }
  group.commands.push_back(command({"get_storage_stats", UI, "StorageStats"}, storage_stats));
  group.commands.push_back(command<StorageTypeArgs>(
      {"clear_storage", UI, "null"}, {{"storageType", &StorageTypeArgs::storage_type}},
      [](const StorageTypeArgs& a) { clear_storage(a.storage_type); }));
  group.commands.push_back(command<StorageTypeArgs>(
      {"keep_storage_copy", UI, "string?"}, {{"storageType", &StorageTypeArgs::storage_type}},
      [](const StorageTypeArgs& a) { return keep_storage_copy(a.storage_type); }));

  RecordShape stats{"StorageStats", {}};
  // Built from the same table as storage_stats, so the declared fields and the returned keys
  // change together.
  for (const StorageDocument& doc : storage_documents()) {
    stats.fields.emplace_back(std::string(doc.type) + "_size", "number");
  }
  stats.fields.emplace_back("total_size", "number");
  group.records.push_back(std::move(stats));
  return group;
}

}  // namespace kelvra
