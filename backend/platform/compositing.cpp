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
    const char* forced = std::getenv("KELVRA_COMPOSITING");
    decided = choose_compositing(graphics_info().software,
                                 forced ? std::optional<std::string_view>(forced) : std::nullopt);
  });
  return decided;
}

}  // namespace kelvra
