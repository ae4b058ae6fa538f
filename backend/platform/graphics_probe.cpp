// Which OpenGL renderer this machine offers the webview: a GPU driver, a software
// rasteriser, or none. The page draws terminals with WebGL only on a GPU; on a software
// rasteriser WebGL costs more processor time than the plain renderer for every frame.
#include "platform/graphics_probe.h"

#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace kelvra {
namespace {

EGLDisplay open_display() {
  // Surfaceless needs neither a window system nor a window, and picks the same driver
  // (a GPU render node, else the software rasteriser) that the webview renders with.
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base") &&
      epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay d =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor) == EGL_TRUE) return d;
  }
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0;
  EGLint minor = 0;
  if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor) == EGL_TRUE) return d;
  return EGL_NO_DISPLAY;
}

std::optional<std::string> probe_renderer() {
  // libepoxy aborts the process when it cannot load libEGL; a machine without it simply
  // has no OpenGL to offer.
  void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (egl == nullptr) return std::nullopt;
  dlclose(egl);
  EGLDisplay display = open_display();
  if (display == EGL_NO_DISPLAY) return std::nullopt;
  std::optional<std::string> renderer;
  if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE) {
    const EGLint config_attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    const EGLint context_attrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = EGL_NO_CONTEXT;
    if (eglChooseConfig(display, config_attrs, &config, 1, &count) == EGL_TRUE && count > 0) {
      context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attrs);
    } else if (epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) {
      // Surfaceless displays usually list no configs; a context needs none to draw off-screen.
      context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, context_attrs);
    }
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
        if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
          renderer = text;
        }
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
    }
  }
  eglTerminate(display);
  return renderer;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  std::string lower(renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<std::string_view, 6> kSoftware = {
      "llvmpipe", "softpipe", "swiftshader", "software rasterizer", "swrast", "lavapipe"};
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

const GraphicsInfo& graphics_info() {
  static std::once_flag once;
  static GraphicsInfo info;
  std::call_once(once, [] {
    info.renderer = probe_renderer();
    info.software = !info.renderer || is_software_renderer(*info.renderer);
  });
  return info;
}

}  // namespace kelvra
