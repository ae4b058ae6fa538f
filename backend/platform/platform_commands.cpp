// Platform description, resource use of the application's process tree, and a folder
// existence check.
#include "platform/platform_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "common/text.h"
#include "platform/app_resources.h"
#include "platform/compositing.h"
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

Json platform_info() {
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

bool dir_exists(const std::string& path) {
  // A NUL byte cannot be part of a path; the text before it would name another one.
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Json graphics() {
  const GraphicsInfo& info = graphics_info();
  const bool composited = compositing() == Compositing::On;
  // Terminals draw with WebGL on a GPU only, and only where the webview composites (else
  // every WebGL frame is copied back to the processor to be painted);
  // KELVRA_TERMINAL_RENDERER=webgl|dom overrides.
  std::string terminal = info.software || !composited ? "dom" : "webgl";
  if (const char* forced = std::getenv("KELVRA_TERMINAL_RENDERER")) {
    if (std::string_view(forced) == "webgl" || std::string_view(forced) == "dom") terminal = forced;
  }
  return Json{{"renderer", info.renderer ? Json(*info.renderer) : Json(nullptr)},
              {"software", info.software},
              {"compositing", composited},
              {"terminalRenderer", terminal}};
}

struct PathArgs {
  std::string path;
};

constexpr auto UI = CommandThread::UI;
constexpr auto Worker = CommandThread::Worker;

}  // namespace

CommandGroup platform_commands() {
  return {
      {
          command({"get_platform_info", UI, "PlatformInfo"}, platform_info),
          command({"get_app_resources", UI, "AppResources"},
                  [] { return app_resources_json(app_resource_sampler().sample(getpid())); }),
          command<PathArgs>({"dir_exists", UI, "boolean"}, {{"path", &PathArgs::path}},
                            [](const PathArgs& a) { return dir_exists(a.path); }),
          command({"graphics_info", Worker, "GraphicsInfo"}, graphics),
      },
      {
          {"PlatformInfo",
           {{"os", "string"},
            {"arch", "string"},
            {"appDataDir", "string"},
            {"pathSeparator", "string"},
            {"defaultShell", "string?"}}},
          {"AppResources",
           {{"cpu_usage", "number"}, {"memory_mb", "number"}, {"memory_percent", "number"}}},
          {"GraphicsInfo",
           {{"renderer", "string?"},
            {"software", "boolean"},
            {"compositing", "boolean"},
            {"terminalRenderer", "'webgl'|'dom'"}}},
      },
  };
}

}  // namespace kelvra
