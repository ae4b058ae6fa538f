#pragma once
// What commands may ask of the windows. Implemented by the GTK application; absent
// (null) on the command line.
#include <string>

#include "common/json.h"

namespace kelvra {

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // UI thread only.
  virtual bool has_pet_window() const = 0;
  // Runs the native folder chooser (directory only, single selection) with `title`;
  // returns the chosen path or null when cancelled. UI thread only.
  virtual Json pick_folder(const std::string& title) = 0;
  // Sends an event to every window's page. Callable from any thread.
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

}  // namespace kelvra
