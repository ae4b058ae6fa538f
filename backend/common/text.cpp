/*
 * Checks, repairs and trims UTF-8 text. One classifier judges each non-ASCII sequence, and the
 * validity check, the lossy decoders and the Unicode trim all rest on its verdict and length. The
 * stream decoder alone keeps state between calls: the bytes of a character cut off at the end of a
 * piece, which the next piece completes or finish() turns into a replacement.
 */
#include "common/text.h"

#include <cstdint>

namespace kelvra {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

enum class Seq { Valid, Invalid, Incomplete };

// Classifies the sequence starting at p[0]. `len` receives the length of the valid
// character, of the maximal invalid subpart, or of the incomplete prefix.
Seq classify(const unsigned char* p, std::size_t n, std::size_t& len) {
  // Reads p[0] unchecked, so n must be at least 1.
  const unsigned char b = p[0];
  if (b < 0x80) {
    len = 1;
    return Seq::Valid;
  }
  std::size_t need;
  // The narrowed ranges refuse overlong forms (after E0 and F0), surrogates (after ED) and values
  // above U+10FFFF (after F4). C0, C1 and F5 to FF start no character at all.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    need = 2;
  } else if (b == 0xED) {
    need = 2, hi = 0x9F;
  } else if (b == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    need = 3;
  } else if (b == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    len = 1;
    return Seq::Invalid;
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (i >= n) {
      len = i;
      return Seq::Incomplete;
    }
    const unsigned char c = p[i];
    const unsigned char l = (i == 1) ? lo : 0x80;
    const unsigned char h = (i == 1) ? hi : 0xBF;
    if (c < l || c > h) {
      // The offending byte is left out of the length, as it may start a character itself: E2 82 41
      // gives 2, and 41 is then read as "A".
      len = i;
      return Seq::Invalid;
    }
  }
  len = need + 1;
  return Seq::Valid;
}

void decode_into(std::string& out, const unsigned char* p, std::size_t n, bool final,
                 std::size_t* carried) {
  std::size_t i = 0;
  std::size_t run_start = 0;
  while (i < n) {
    if (p[i] < 0x80) {  // fast path for ASCII
      ++i;
      continue;
    }
    std::size_t len = 0;
    const Seq s = classify(p + i, n - i, len);
    if (s == Seq::Valid) {
      i += len;
      continue;
    }
    // Valid bytes are copied in runs; this flushes the run that ends just before the bad sequence.
    out.append(reinterpret_cast<const char*>(p + run_start), i - run_start);
    // An incomplete sequence always reaches the end of the input, so nothing follows it. `carried`
    // may be null only when `final` is true.
    if (s == Seq::Incomplete && !final) {
      *carried = len;
      return;
    }
    out.append(kReplacement);
    i += len;
    run_start = i;
  }
  out.append(reinterpret_cast<const char*>(p + run_start), i - run_start);
  if (carried) *carried = 0;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes one valid UTF-8 character at s[i]; returns its length (1 for invalid bytes).
std::size_t decode_char(std::string_view s, std::size_t i, char32_t& cp) {
  std::size_t len = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  if (classify(p, s.size() - i, len) != Seq::Valid) {
    cp = 0xFFFD;
    // Skips the whole invalid part, which can be longer than one byte.
    return len ? len : 1;
  }
  if (len == 1) {
    cp = p[0];
  } else if (len == 2) {
    // Each continuation byte adds six bits: C2 A0 gives (2 << 6) | 0x20 = U+00A0.
    cp = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
  } else if (len == 3) {
    cp = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  } else {
    cp = ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
  return len;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  decode_into(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), true,
              nullptr);
  return out;
}

std::string utf8_lossy(std::string&& bytes) {
  if (is_valid_utf8(bytes)) return std::move(bytes);
  return utf8_lossy(std::string_view(bytes));
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    if (classify(p + i, bytes.size() - i, len) != Seq::Valid) return false;
    i += len;
  }
  return true;
}

std::string Utf8StreamDecoder::decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + carry_len_);
  if (carry_len_ == 0) {
    std::size_t carried = 0;
    decode_into(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), false,
                &carried);
    carry_len_ = carried;
    // The carried bytes are the last ones of the piece, at most 3, so they fit carry_.
    if (carried) bytes.copy(carry_, carried, bytes.size() - carried);
    return out;
  }
  // Join the carried prefix with just enough new bytes to finish (or fail) it.
  std::string head(carry_, carry_len_);
  // No character is longer than 4 bytes, so the carry plus this many bytes is enough to decide it.
  const std::size_t take = std::min<std::size_t>(4 - carry_len_, bytes.size());
  head.append(bytes.substr(0, take));
  std::size_t len = 0;
  const Seq s = classify(reinterpret_cast<const unsigned char*>(head.data()), head.size(), len);
  std::size_t consumed_new;  // bytes of `bytes` used by the head
  if (s == Seq::Incomplete) {
    if (head.size() < 4 && take == bytes.size()) {  // still not enough input
      head.copy(carry_, head.size());
      carry_len_ = head.size();
      return out;
    }
    out.append(kReplacement);
    consumed_new = len > carry_len_ ? len - carry_len_ : 0;
  } else if (s == Seq::Valid) {
    out.append(head, 0, len);
    // Only the new bytes count as used: a carry of E2 82 followed by AC 41 gives length 3, so 1
    // new byte is consumed and "A" is left for the rest.
    consumed_new = len - carry_len_;
  } else {
    out.append(kReplacement);
    // When the first new byte is the one that fails, none is consumed and it is decoded afresh: a
    // carry of E2 82 followed by 41 gives U+FFFD, then "A".
    consumed_new = len > carry_len_ ? len - carry_len_ : 0;
  }
  // Cleared before the recursive call, which therefore takes the short path above and goes no
  // deeper; that call may set a new carry.
  carry_len_ = 0;
  std::string rest = decode(bytes.substr(consumed_new));
  out.append(rest);
  return out;
}

std::string Utf8StreamDecoder::finish() {
  if (carry_len_ == 0) return {};
  // The whole prefix, 1 to 3 bytes, becomes a single replacement.
  carry_len_ = 0;
  return std::string(kReplacement);
}

std::string trim_unicode(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    char32_t cp;
    const std::size_t len = decode_char(text, start, cp);
    if (!is_unicode_space(cp)) break;
    start += len;
  }
  // Scans forward, since characters are decoded from their first byte, and moves `end` past each
  // one that is not a space. For " a b " start is 1 and end stops at 4, giving "a b"; blank text
  // leaves end at start. Invalid bytes decode as U+FFFD and so are kept.
  std::size_t end = start;
  std::size_t i = start;
  while (i < text.size()) {
    char32_t cp;
    const std::size_t len = decode_char(text, i, cp);
    i += len;
    if (!is_unicode_space(cp)) end = i;
  }
  return std::string(text.substr(start, end - start));
}

std::string trim_ascii(std::string_view text) {
  // Comparing single bytes cannot cut a multi-byte character, whose bytes are all 0x80 or above.
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  std::size_t a = 0, b = text.size();
  while (a < b && is_space(text[a])) ++a;
  while (b > a && is_space(text[b - 1])) --b;
  return std::string(text.substr(a, b - a));
}

}  // namespace kelvra
