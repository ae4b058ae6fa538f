#include "git/git_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/errors.h"

namespace kelvra {
namespace {

TEST(ValidateGitArg, ChecksAndReturnsTheTrimmedTextGitReceives) {
  struct Case {
    std::string value;
    std::optional<std::string> passed;  // what goes to Git; nothing when refused
  };
  const Case cases[] = {
      {"main", "main"},
      {"feature/-x", "feature/-x"},  // only the first character counts
      {"release 1.0", "release 1.0"},
      {"caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC", "caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC"},
      {"v1.2..3", "v1.2..3"},  // Git itself judges such names
      {"3f2a9c1", "3f2a9c1"},
      // Blanks and controls at either end are trimmed away, and the rest is what counts.
      {"  main\t", "main"},
      {"main\n", "main"},
      {"\xC2\x85main\xC2\x85", "main"},  // U+0085 is white space
      {" --force", std::nullopt},
      {"\t-b", std::nullopt},
      {"\xE3\x80\x80-x", std::nullopt},  // after an ideographic space
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\xE3\x80\x80", std::nullopt},  // ideographic space only
      {"-", std::nullopt},
      {"--force", std::nullopt},
      {"-b", std::nullopt},
      {"a\tb", std::nullopt},
      {"a\nb", std::nullopt},
      {"a\rb", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"a\x7F"
       "b",
       std::nullopt},
      {"a\xC2\x85"
       "b",
       std::nullopt},  // U+0085
      {"a\xC2\x9F"
       "b",
       std::nullopt},  // U+009F
      {"a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b"},  // U+00A0 is a blank, not a control
  };
  for (const auto& c : cases) {
    std::optional<std::string> passed;
    std::string error;
    try {
      passed = validate_git_arg(c.value, "branch name");
    } catch (const CommandError& e) {
      error = e.what();
    }
    EXPECT_EQ(passed, c.passed) << "\"" << c.value << "\"";
    EXPECT_EQ(error, c.passed ? "" : "Invalid branch name") << "\"" << c.value << "\"";
  }
  try {
    (void)validate_git_arg("-x", "commit hash");
    ADD_FAILURE() << "accepted: -x";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Invalid commit hash");
  }
}

TEST(CleanRefName, StripsHeadsThenRemotesPrefixes) {
  const std::pair<std::string, std::string> cases[] = {
      {"refs/heads/main", "main"},
      {"refs/remotes/origin/main", "origin/main"},
      {"  refs/heads/refs/heads/dev \n", "dev"},
      {"refs/remotes/refs/heads/x", "refs/heads/x"},  // heads is stripped before remotes
      {"refs/heads/refs/remotes/origin/x", "origin/x"},
      {"refs/tags/v1", "refs/tags/v1"},
      {"refs/heads/", ""},
      {"HEAD", "HEAD"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_ref_name(in), out) << in;
}

}  // namespace
}  // namespace kelvra
