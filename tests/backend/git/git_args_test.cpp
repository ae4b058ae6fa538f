#include "git/git_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/errors.h"

namespace kelvra {
namespace {

// "passed:" and the text that goes to Git, or the text of the refusal.
std::string outcome(const std::string& value, const char* what) {
  try {
    return "passed:" + validate_git_arg(value, what);
  } catch (const CommandError& e) {
    return e.what();
  }
}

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
    EXPECT_EQ(outcome(c.value, "branch name"),
              c.passed ? "passed:" + *c.passed : "Invalid branch name")
        << "\"" << c.value << "\"";
  }
  // The refusal names what the argument is.
  EXPECT_EQ(outcome("-x", "commit hash"), "Invalid commit hash");
  EXPECT_EQ(outcome("", "remote name"), "Invalid remote name");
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
