/*
 * Holds the application's fixed window rows and finds one by its label. The table is built on the
 * first call and never changes, so references and row pointers stay usable until static objects
 * are destroyed at exit.
 */
#include "app/window_table.h"

#include "common/excerpt.h"

namespace kelvra {

const std::vector<WindowSpec>& window_table() {
  static const std::vector<WindowSpec> table = {
      {
          .label = kMainWindow,
          .route = "/",
          .title = "Kelvra Workspace",
          .size = {800, 600},
      },
      {
          .label = "pet",
          .route = "/pet",
          .title = "",
          .size = {192, 208},
          .resizable = false,
          .transparent = true,
          .decorated = false,
          .always_on_top = true,
          .focusable = false,
          .all_workspaces = true,
          .taskbar = false,
          .position = WindowPoint{48, 48},
          .visible = false,
          .load_after_main = true,
      },
  };
  return table;
}

const WindowSpec* find_window_spec(std::string_view label) {
  for (const auto& spec : window_table()) {
    if (spec.label == label) return &spec;
  }
  return nullptr;
}

std::string window_not_found(std::string_view label) {
  // Quoting through text_excerpt keeps an overlong label to 80 bytes plus an ellipsis.
  return text_excerpt(label) + " window not found";
}

}  // namespace kelvra
