#include "agents/semver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvra {
namespace {

struct SemverCase {
  std::string text;
  std::optional<std::string> version;
};

class ExtractSemver : public ::testing::TestWithParam<SemverCase> {};

TEST_P(ExtractSemver, FindsTheFirstRunWithTwoDots) {
  EXPECT_EQ(extract_semver(GetParam().text), GetParam().version) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtractSemver,
    ::testing::Values(SemverCase{"2.0.14 (Claude Code)", "2.0.14"},
                      SemverCase{"codex-cli 0.46.0", "0.46.0"},
                      SemverCase{"v1.2.3-beta.1", "1.2.3-beta.1"},
                      SemverCase{"version 12.5", std::nullopt}, SemverCase{"1.5", std::nullopt},
                      SemverCase{"1.2.3.4", "1.2.3.4"}, SemverCase{"", std::nullopt},
                      SemverCase{"no digits here", std::nullopt},
                      // Letters, "+" and a trailing dot belong to the run.
                      SemverCase{"tool 1.2.3+build.7abc, more", "1.2.3+build.7abc"},
                      SemverCase{"ends with 4.5.", "4.5."},
                      // The first run holds one dot; the search goes on to the next run.
                      SemverCase{"node 18.1 npm 9.8.1", "9.8.1"},
                      // A run is counted from its first digit on: "x1.2.3" starts at "1".
                      SemverCase{"x1.2.3", "1.2.3"},
                      // A run cut by a blank or a non-ASCII character stops there.
                      SemverCase{"1.2 .3", std::nullopt},
                      SemverCase{"1.2\xC2\xB7"
                                 "3.4",
                                 std::nullopt},
                      SemverCase{"\xEF\xBF\xBD 7.8.9 \xE2\x9C\x93", "7.8.9"},
                      // Both streams joined: the version may come from the second line.
                      SemverCase{"\nopencode 0.15.3", "0.15.3"}));

TEST(ExtractSemverLong, AVeryLongDigitRunIsScannedQuickly) {
  // One long run without enough dots, then a version: a scan restarting inside the run at
  // every digit would take quadratic time here.
  const std::string text = std::string(2'000'000, '7') + ".1 then 3.2.1";
  EXPECT_EQ(extract_semver(text), "3.2.1");
}

}  // namespace
}  // namespace kelvra
