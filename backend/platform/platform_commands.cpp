// Platform description, resource use of the application's process tree, and a folder
// existence check.
#include "platform/platform_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "common/text.h"
#include "platform/app_resources.h"
#include "platform/graphics_probe.h"
#include "pty/pty_state.h"
#include "storage/data_dir.h"

namespace kelvra {
namespace {

// The processor architecture this program was built for, by the names the page expects.
constexpr const char* build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__)
  return "powerpc64";
#elif defined(__s390x__)
  return "s390x";
#elif defined(__loongarch64)
  return "loongarch64";
#else
  return "unknown";
#endif
}

}  // namespace

Json cmd_get_platform_info(const CommandContext&, const Args&) {
  const auto dir = require_app_data_dir();
  Json info = Json::object();
  info["os"] = "linux";
  info["arch"] = build_arch();
  info["appDataDir"] = utf8_lossy(dir.native());
  info["pathSeparator"] = "/";
  const std::optional<std::string> shell = default_shell_name();
  info["defaultShell"] = shell ? Json(utf8_lossy(*shell)) : Json(nullptr);
  return info;
}

Json cmd_get_app_resources(const CommandContext&, const Args&) {
  return app_resources_json(app_resource_sampler().sample(getpid()));
}

Json cmd_dir_exists(const CommandContext&, const Args& args) {
  struct stat st {};
  const std::string path = args.str("path");
  // A NUL byte cannot be part of a path; the text before it would name another one.
  if (path.find('\0') != std::string::npos) return false;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Json cmd_graphics_info(const CommandContext&, const Args&) {
  const GraphicsInfo& info = graphics_info();
  // Terminals draw with WebGL on a GPU only; KELVRA_TERMINAL_RENDERER=webgl|dom overrides.
  std::string terminal = info.software ? "dom" : "webgl";
  if (const char* forced = std::getenv("KELVRA_TERMINAL_RENDERER")) {
    if (std::string_view(forced) == "webgl" || std::string_view(forced) == "dom") terminal = forced;
  }
  return Json{{"renderer", info.renderer ? Json(*info.renderer) : Json(nullptr)},
              {"software", info.software},
              {"terminalRenderer", terminal}};
}

}  // namespace kelvra
