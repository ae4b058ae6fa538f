/*
 * Fits window sizes into limits and converts between physical and logical pixels, without any
 * state; size_hints builds on clamp_size, and the point and size conversions treat their two
 * numbers separately.
 */
#include "app/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace kelvra {

WindowSize clamp_size(WindowSize size, const SizeLimits& limits) {
  if (limits.max) {
    size.width = std::min(size.width, limits.max->width);
    size.height = std::min(size.height, limits.max->height);
  }
  // Applied after the maximum so that the minimum wins: width 500 with maximum 300 and minimum 400
  // becomes 300, then 400.
  if (limits.min) {
    size.width = std::max(size.width, limits.min->width);
    size.height = std::max(size.height, limits.min->height);
  }
  return size;
}

SizeHints size_hints(bool resizable, WindowSize size, const SizeLimits& limits) {
  const WindowSize target = clamp_size(size, limits);
  if (!resizable) return {target, target, target};
  return {limits.min, limits.max, target};
}

int to_logical(int physical, int scale) {
  if (scale <= 1) return physical;
  // Halves round away from zero: 5 at scale 2 gives 3, -5 gives -3.
  return static_cast<int>(std::lround(static_cast<double>(physical) / scale));
}

WindowPoint to_logical(WindowPoint p, int scale) {
  return {to_logical(p.x, scale), to_logical(p.y, scale)};
}

WindowSize to_logical(WindowSize s, int scale) {
  return {to_logical(s.width, scale), to_logical(s.height, scale)};
}

WindowPoint to_physical(WindowPoint p, int scale) {
  // A scale below 1 counts as 1, as in to_logical.
  const int f = std::max(scale, 1);
  return {p.x * f, p.y * f};
}

WindowSize to_physical(WindowSize s, int scale) {
  const int f = std::max(scale, 1);
  return {s.width * f, s.height * f};
}

}  // namespace kelvra
