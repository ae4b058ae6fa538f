#include "git/git_args.h"

#include <gtest/gtest.h>

#include "common/errors.h"

namespace kelvra {
namespace {

// "accepted", or the text of the refusal.
std::string outcome(const std::string& value, const char* what) {
  try {
    validate_git_arg(value, what);
  } catch (const CommandError& e) {
    return e.what();
  }
  return "accepted";
}

TEST(ValidateGitArg, AcceptsAndRejectsByTheFirstCharacterBlanksAndControls) {
  struct Case {
    std::string value;
    bool accepted;
  };
  const Case cases[] = {
      {"main", true},
      {"feature/-x", true},  // only the first character counts
      {"release 1.0", true},
      {"caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC", true},
      {"v1.2..3", true},  // Git itself judges such names
      {"3f2a9c1", true},
      {"", false},
      {"   ", false},
      {"\xE3\x80\x80", false},  // ideographic space only
      {"-", false},
      {"--force", false},
      {"-b", false},
      {"a\tb", false},
      {"a\nb", false},
      {"a\rb", false},
      {std::string("a\0b", 3), false},
      {"a\x7F"
       "b",
       false},
      {"a\xC2\x85"
       "b",
       false},  // U+0085
      {"a\xC2\x9F"
       "b",
       false},  // U+009F
      {"a\xC2\xA0"
       "b",
       true},  // U+00A0 is a blank, not a control
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.value, "branch name"), c.accepted ? "accepted" : "Invalid branch name")
        << c.value;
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
