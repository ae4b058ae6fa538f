#pragma once
// What the "output waits" notice of a terminal carries to the page.
#include <string>

namespace kelvra {

struct OutputNotice {
  // The oldest queued output, small enough to travel with the notice (whole characters);
  // empty when the notice carries none.
  std::string data;
  // Output is still queued after `data`: the page reads it with its next read.
  bool more = false;
};

}  // namespace kelvra
