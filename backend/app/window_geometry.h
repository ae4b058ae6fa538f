#pragma once
// Pure size and unit rules of a window, shared by the GTK windows and their tests.
#include <optional>

#include "app/window_table.h"

namespace kelvra {

// Bounds of a window's inner size, logical pixels (none: unbounded on that side).
struct SizeLimits {
  std::optional<WindowSize> min;
  std::optional<WindowSize> max;
};

// The minimum and maximum size the window system is told, and the size to ask for.
struct SizeHints {
  std::optional<WindowSize> min;
  std::optional<WindowSize> max;
  WindowSize size;
  bool operator==(const SizeHints&) const = default;
};

// `size` brought inside `limits`, each side separately; a maximum below the minimum
// yields the minimum.
WindowSize clamp_size(WindowSize size, const SizeLimits& limits);

// What to tell the window system for a window that asks for `size` within `limits`. A
// window that is not resizable is held at exactly that size (minimum = maximum = size),
// so that nothing else, such as the page's own preferred width, can widen it.
SizeHints size_hints(bool resizable, WindowSize size, const SizeLimits& limits);

// Physical pixels to logical pixels at an integer scale factor, rounded to nearest.
int to_logical(int physical, int scale);
WindowPoint to_logical(WindowPoint physical, int scale);
WindowSize to_logical(WindowSize physical, int scale);
WindowPoint to_physical(WindowPoint logical, int scale);
WindowSize to_physical(WindowSize logical, int scale);

}  // namespace kelvra
