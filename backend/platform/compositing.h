#pragma once
#include <optional>
#include <string_view>

namespace kelvra {

// Whether the webviews composite their layers with OpenGL (the web engine's accelerated
// compositing) or paint straight into the window. On a GPU compositing is cheap and
// smooths scrolling and animation; on a software rasteriser every composited frame is
// drawn twice by the processor (the layers, then the scene), which makes typing echo,
// scrolling and large repaints slower than painting directly.
enum class Compositing { On, Off };

// The decision from the renderer's kind: on with a GPU, off on a software rasteriser (or
// without OpenGL). `forced` is the value of KELVRA_COMPOSITING: "on" or "off" win over the
// renderer; any other value (or none) is ignored.
Compositing choose_compositing(bool software_renderer, std::optional<std::string_view> forced);

// The decision for this process: KELVRA_COMPOSITING if it says "on" or "off", else the
// graphics probe's answer (the first call probes the renderer if nothing has yet); made
// once and the same for every window afterwards. Any thread.
Compositing compositing();

}  // namespace kelvra
