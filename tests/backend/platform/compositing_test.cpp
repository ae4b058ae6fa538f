/*
 * Checks the choice between compositing on and off, first as a pure function of its two inputs and
 * then as the decision this process has made. The second test compares the decision with the
 * graphics probe and with what the `graphics_info` command reports.
 */
#include "platform/compositing.h"

#include <gtest/gtest.h>

#include "app/command.h"
#include "platform/graphics_probe.h"
#include "support/env_guard.h"

namespace kelvra {
namespace {

TEST(Compositing, FollowsTheRendererUnlessForced) {
  struct Case {
    bool software;
    std::optional<std::string_view> forced;
    Compositing expected;
  };
  // Just the exact words "on" and "off" override the renderer. "OFF" with a hardware renderer
  // falls back to the default and gives `On`.
  const Case cases[] = {
      {false, std::nullopt, Compositing::On}, {true, std::nullopt, Compositing::Off},
      {true, "on", Compositing::On},          {false, "off", Compositing::Off},
      {false, "on", Compositing::On},         {true, "off", Compositing::Off},
      {true, "", Compositing::Off},     // empty: ignored
      {false, "OFF", Compositing::On},  // not a value: ignored
      {true, "1", Compositing::Off},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_compositing(c.software, c.forced), c.expected)
        << c.software << " " << (c.forced ? *c.forced : "(unset)");
  }
}

TEST(Compositing, ProcessDecisionMatchesTheProbeAndIsReported) {
  AppState state;
  CommandContext ctx{state, 0, nullptr};
  // Unset, so that a renderer forced in the environment of the test run cannot replace the one
  // checked at the end.
  testing::EnvGuard env("KELVRA_TERMINAL_RENDERER", std::nullopt);
  const Json info = run_command(*find_command("graphics_info"), ctx, Json::object());
  const bool on = compositing() == Compositing::On;
  EXPECT_EQ(info["compositing"].get<bool>(), on);
  // Read and not set, so the expected value follows the environment the tests were started with.
  const char* forced = std::getenv("KELVRA_COMPOSITING");
  EXPECT_EQ(compositing(),
            choose_compositing(graphics_info().software,
                               forced ? std::optional<std::string_view>(forced) : std::nullopt));
  // Without compositing terminals draw with the DOM renderer, not WebGL.
  if (!on) {
    EXPECT_EQ(info["terminalRenderer"], "dom");
  }
}

}  // namespace
}  // namespace kelvra
