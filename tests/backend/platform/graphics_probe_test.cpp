/*
 * Checks how a renderer name is classed as software or hardware, and how the `graphics_info`
 * command reports the probe and the terminal renderer. The command tests do not assume a certain
 * graphics card: expected values are worked out from the probe's own answer, so they hold on
 * machines with and without OpenGL.
 */
#include "platform/graphics_probe.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/command.h"
#include "platform/compositing.h"
#include "support/env_guard.h"

namespace kelvra {
namespace {

TEST(GraphicsProbe, RecognisesSoftwareRasterisers) {
  struct Case {
    const char* renderer;
    bool software;
  };
  // The AMD name contains "LLVM" just as the llvmpipe one does, so that word alone must not count
  // as a sign of software rendering. An empty name is not classed as software.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Google SwiftShader", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
  }
}

TEST(GraphicsProbe, CommandAnswersConsistently) {
  AppState state;
  CommandContext ctx{state, 0, nullptr};
  const Json first = run_command(*find_command("graphics_info"), ctx, Json::object());
  const Json second = run_command(*find_command("graphics_info"), ctx, Json::object());
  EXPECT_EQ(first, second);  // probed once
  ASSERT_TRUE(first.contains("renderer") && first.contains("software"));
  if (first["renderer"].is_null()) {
    EXPECT_TRUE(first["software"].get<bool>());  // no OpenGL at all: the processor draws
  } else {
    EXPECT_EQ(first["software"].get<bool>(),
              is_software_renderer(first["renderer"].get<std::string>()));
  }
}

TEST(GraphicsProbe, TerminalRendererFollowsTheProbeUnlessForced) {
  AppState state;
  CommandContext ctx{state, 0, nullptr};
  // Runs the command anew on each call, so a change of the variable between calls shows in the
  // answer.
  auto terminal_renderer = [&] {
    return run_command(*find_command("graphics_info"), ctx, Json::object())["terminalRenderer"]
        .get<std::string>();
  };
  // The condition groups as `(software || compositing off) ? "dom" : "webgl"`, so either reason is
  // enough for "dom".
  const std::string probed =
      graphics_info().software || compositing() == Compositing::Off ? "dom" : "webgl";
  testing::EnvGuard env("KELVRA_TERMINAL_RENDERER", std::nullopt);
  EXPECT_EQ(terminal_renderer(), probed);
  // One of the two differs from the probed value whatever the machine, so the override is really
  // put to the test.
  for (const char* forced : {"webgl", "dom"}) {
    env.set("KELVRA_TERMINAL_RENDERER", forced);
    EXPECT_EQ(terminal_renderer(), forced);
  }
  env.set("KELVRA_TERMINAL_RENDERER", "canvas");  // not a renderer: ignored
  EXPECT_EQ(terminal_renderer(), probed);
}

}  // namespace
}  // namespace kelvra
