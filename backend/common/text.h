#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvra {

// Decodes bytes as UTF-8, replacing every invalid or incomplete sequence by U+FFFD
// (one replacement per maximal invalid subpart, as browsers and most runtimes do).
std::string utf8_lossy(std::string_view bytes);

// The same for bytes the caller gives up: valid UTF-8 (the usual case) comes back as it
// is, without a copy.
std::string utf8_lossy(std::string&& bytes);

// Whether `bytes` is well-formed UTF-8 (no invalid or incomplete sequence).
bool is_valid_utf8(std::string_view bytes);

// Incremental decoder for a byte stream read in pieces: a multi-byte character split
// across two pieces is carried over and arrives whole; only truly invalid bytes become
// U+FFFD.
class Utf8StreamDecoder {
 public:
  // Decodes `bytes` appended to any carried-over prefix; an incomplete trailing
  // sequence (at most 3 bytes) is kept for the next call.
  std::string decode(std::string_view bytes);
  // Emits whatever is carried over (as U+FFFD) and resets.
  std::string finish();
  std::size_t pending() const { return carry_len_; }

 private:
  char carry_[4] = {};
  std::size_t carry_len_ = 0;
};

// Removes Unicode white space (White_Space property) from both ends of UTF-8 text.
std::string trim_unicode(std::string_view text);

// Removes ASCII white space (space, \t, \n, \v, \f, \r) from both ends.
std::string trim_ascii(std::string_view text);

}  // namespace kelvra
