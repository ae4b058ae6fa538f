#pragma once
// A piece of a terminal's output as it leaves the backend, and what the "output waits"
// notice of a terminal carries to the page.
#include <cstdint>
#include <string>

namespace kelvra {

// Output taken from a session's queue. Pieces that hold output are numbered in the order
// they were taken (from 0, again from 0 after a page attached anew): read answers and
// notices travel to the page by different ways and may overtake each other, so the page
// puts them back in this order.
struct OutputPiece {
  std::uint64_t seq = 0;  // meaningful only when `data` is not empty
  std::string data;
};

struct OutputNotice {
  // The oldest queued output, small enough to travel with the notice (whole characters);
  // empty when the notice carries none.
  std::string data;
  // The piece's number (see OutputPiece) when it carries output.
  std::uint64_t seq = 0;
  // Output is still queued after `data`: the page reads it with its next read.
  bool more = false;
};

}  // namespace kelvra
