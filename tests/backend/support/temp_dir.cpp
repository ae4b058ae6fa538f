/*
 * Creates and removes a test's private folder, and writes files for tests.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kelvra::testing {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so the template must be a writable string.
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/kelvra-test-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(tmpl).string();
}

TempDir::~TempDir() {
  // The error_code overloads report failures without throwing, which in a destructor would end the
  // process. Removal is tried even if the permission change failed.
  std::error_code ec;
  // Folders made unreadable by a test must be opened up again to be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, std::string_view content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace kelvra::testing
