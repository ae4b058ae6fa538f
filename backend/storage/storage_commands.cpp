// The state-file commands: five load/save pairs over the document table, sizes, clearing,
// and keeping a copy of a document the page rejected.
#include "storage/storage_commands.h"

#include "common/text.h"
#include "storage/data_dir.h"
#include "storage/document_save.h"
#include "storage/storage_files.h"

namespace kelvra {
namespace {

const StorageDocument& document(std::string_view type) {
  return *find_storage_document(type);
}

Json load(std::string_view type) {
  return read_storage_file(require_app_data_dir() / document(type).file);
}

Json save(std::string_view type, const Args& args) {
  save_storage_document(require_app_data_dir(), document(type).file, args.str("data"));
  return nullptr;
}

// The one document an exact storage type name means, or CommandError for any other.
const StorageDocument& named_document(const std::string& type) {
  const StorageDocument* doc = find_storage_document(type);
  if (doc == nullptr) throw CommandError("Unknown storage type: " + type);
  return *doc;
}

}  // namespace

Json cmd_load_workspaces(const CommandContext&, const Args&) {
  return load("workspaces");
}
Json cmd_save_workspaces(const CommandContext&, const Args& a) {
  return save("workspaces", a);
}
Json cmd_load_terminals(const CommandContext&, const Args&) {
  return load("terminals");
}
Json cmd_save_terminals(const CommandContext&, const Args& a) {
  return save("terminals", a);
}
Json cmd_load_history(const CommandContext&, const Args&) {
  return load("history");
}
Json cmd_save_history(const CommandContext&, const Args& a) {
  return save("history", a);
}
Json cmd_load_activity(const CommandContext&, const Args&) {
  return load("activity");
}
Json cmd_save_activity(const CommandContext&, const Args& a) {
  return save("activity", a);
}
Json cmd_load_settings(const CommandContext&, const Args&) {
  return load("settings");
}
Json cmd_save_settings(const CommandContext&, const Args& a) {
  return save("settings", a);
}

Json cmd_get_storage_stats(const CommandContext&, const Args&) {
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

Json cmd_clear_storage(const CommandContext&, const Args& args) {
  const auto dir = require_app_data_dir();
  const std::string type = args.str("storageType");
  if (type == "all") {
    for (const StorageDocument& doc : storage_documents()) {
      forget_storage_write(dir / doc.file);
      remove_storage_file(dir / doc.file);
    }
    return nullptr;
  }
  const StorageDocument& doc = named_document(type);
  forget_storage_write(dir / doc.file);
  remove_storage_file(dir / doc.file);
  return nullptr;
}

Json cmd_keep_storage_copy(const CommandContext&, const Args& args) {
  const auto dir = require_app_data_dir();
  const StorageDocument& doc = named_document(args.str("storageType"));
  const std::optional<std::filesystem::path> copy = keep_storage_file_copy(dir / doc.file);
  if (!copy) return nullptr;
  return utf8_lossy(copy->native());
}

}  // namespace kelvra
