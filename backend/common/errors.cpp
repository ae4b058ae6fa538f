#include "common/errors.h"

#include <cstring>

namespace kelvra {

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not be buf.
  const char* msg = strerror_r(err, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

void throw_os_error(int err) {
  throw CommandError(os_error_text(err));
}

}  // namespace kelvra
