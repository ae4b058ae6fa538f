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
  // Shows a desktop notification; clicking it raises the main window and sends the event
  // "notification-activated" with {tag}. False when no notification service answered.
  // UI thread only.
  virtual bool notify(const std::string& title, const std::string& body,
                      const std::string& tag) = 0;
  // Sends an event to every window's page. Callable from any thread.
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

}  // namespace kelvra
