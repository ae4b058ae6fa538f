#include "platform/compositing.h"

#include <cstdlib>
#include <mutex>

#include "platform/graphics_probe.h"

namespace kelvra {

Compositing choose_compositing(bool software_renderer, std::optional<std::string_view> forced) {
  if (forced == "on") return Compositing::On;
  if (forced == "off") return Compositing::Off;
  return software_renderer ? Compositing::Off : Compositing::On;
}

Compositing compositing() {
  static std::once_flag once;
  static Compositing decided = Compositing::On;
  std::call_once(once, [] {
    const char* env = std::getenv("KELVRA_COMPOSITING");
    const auto forced = env ? std::optional<std::string_view>(env) : std::nullopt;
    // A forced answer needs no probe (the probe makes and throws away an OpenGL context).
    const bool software = forced == "on" || forced == "off" ? false : graphics_info().software;
    decided = choose_compositing(software, forced);
  });
  return decided;
}

}  // namespace kelvra
