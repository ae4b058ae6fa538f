#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kelvra {

struct GraphicsInfo {
  // The OpenGL ES renderer string of the default EGL display, when one could be made current.
  std::optional<std::string> renderer;
  // True when drawing is done by the processor (a software rasteriser) or when no OpenGL
  // context could be made at all: graphics then cost the processor instead of a GPU.
  bool software = true;
};

// Whether a GL renderer string names a software rasteriser (llvmpipe, softpipe, ...).
bool is_software_renderer(std::string_view renderer);

// Creates a throwaway OpenGL ES context on the default EGL display (surfaceless where the
// driver offers it) and reads its renderer. The answer is computed once and cached.
const GraphicsInfo& graphics_info();

}  // namespace kelvra
