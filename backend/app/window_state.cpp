/*
 * Turns the main window's place into JSON text and back, and decides whether a saved place still
 * fits the monitors. Loading passes the file's text to parse_window_state, which accepts an entry
 * whole or not at all. load_window_state knows nothing of monitors, so its result needs
 * usable_window before a window is placed by it.
 */
#include "app/window_state.h"

#include <algorithm>

#include "common/json.h"
#include "storage/document_save.h"
#include "storage/file_io.h"

namespace kelvra {
namespace {

constexpr std::string_view kEntry = "main";
// The piece of the frame's top strip that must stay on a monitor.
constexpr int kReachable = 64;
// A saved window state is a few dozen bytes; a file far larger is not one, and is not read.
constexpr std::size_t kMaxStateBytes = 64 << 10;

// A missing key, a fraction, a text and a value beyond a million either way all give nothing. The
// limit also lets usable_window add position and size without overflowing an int.
std::optional<int> int_field(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  const auto value = it->get<long long>();
  if (value < -1'000'000 || value > 1'000'000) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::string window_state_json(const SavedWindow& window) {
  Json entry = {{"x", window.position.x},
                {"y", window.position.y},
                {"width", window.size.width},
                {"height", window.size.height},
                {"maximized", window.maximized}};
  Json state;
  state[std::string(kEntry)] = std::move(entry);
  return state.dump(2) + "\n";
}

std::optional<SavedWindow> parse_window_state(std::string_view text) {
  // With exceptions turned off, malformed text yields a discarded value, which the next line
  // treats like any other unusable state.
  const Json state = Json::parse(text, nullptr, false);
  if (state.is_discarded() || !state.is_object()) return std::nullopt;
  const auto entry = state.find(std::string(kEntry));
  if (entry == state.end() || !entry->is_object()) return std::nullopt;
  const auto x = int_field(*entry, "x");
  const auto y = int_field(*entry, "y");
  const auto width = int_field(*entry, "width");
  const auto height = int_field(*entry, "height");
  const auto maximized = entry->find("maximized");
  if (!x || !y || !width || !height || maximized == entry->end() || !maximized->is_boolean()) {
    return std::nullopt;
  }
  if (*width < 1 || *height < 1) return std::nullopt;
  return SavedWindow{{*x, *y}, {*width, *height}, maximized->get<bool>()};
}

std::optional<SavedWindow> usable_window(const std::optional<SavedWindow>& saved,
                                         const std::vector<ScreenRect>& monitors) {
  if (!saved) return std::nullopt;
  const int left = saved->position.x;
  const int right = saved->position.x + saved->size.width;
  const int top = saved->position.y;
  for (const ScreenRect& m : monitors) {
    // The shared width, negative when the two lie apart. On a monitor spanning 0 to 1920, an 800
    // wide window at x -700 shares 100 pixels and passes; at -750 it shares 50 and fails. A window
    // narrower than 64 must fit with its whole width.
    const int overlap = std::min(right, m.x + m.width) - std::max(left, m.x);
    const bool top_on_monitor = top >= m.y && top + kReachable <= m.y + m.height;
    if (overlap >= std::min(kReachable, saved->size.width) && top_on_monitor) return saved;
  }
  return std::nullopt;
}

std::optional<SavedWindow> load_window_state(const std::filesystem::path& dir) {
  std::string text;
  // The reason for a failed read is dropped: the caller sees the same empty result as for rejected
  // text.
  if (read_file(dir / kWindowStateFile, text, kMaxStateBytes) != 0) return std::nullopt;
  return parse_window_state(text);
}

void save_window_state(const std::filesystem::path& dir, const SavedWindow& window) {
  save_storage_document(dir, kWindowStateFile, window_state_json(window));
}

}  // namespace kelvra
