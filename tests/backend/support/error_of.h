#pragma once
// The text of the CommandError that `f` throws, or "(no error)" when it returns: lets a
// table of cases compare error texts with EXPECT_EQ.
#include <functional>
#include <string>

#include "common/errors.h"

namespace kelvra::testing {

inline std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace kelvra::testing
