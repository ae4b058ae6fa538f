/*
 * Feeds hand-written NUL-separated text, in the layout git prints with -z, to the status and
 * numstat parsers and checks the records that come back. Names with quotes, tabs, line breaks and
 * UTF-8 bytes must pass through unchanged, because -z output is not quoted. The last test checks
 * the number parser with valid, oversized and malformed counts.
 */
#include "project/git_status_parse.h"

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace std::string_literals;

TEST(ParseStatusZ, ReadsEntriesRenamesAndCopiesExactly) {
  // The s suffix keeps the embedded NULs; a plain literal would end at the first one when made
  // into a string. A rename or copy is followed by a second field with its origin.
  const std::string out =
      " M sp ace\\\"q\".txt\0"s
      "R  new name.txt\0old name.txt\0"s
      "C  copy.txt\0src.txt\0"s
      "RM moved\nline.txt\0orig.txt\0"s
      "?? \xC3\xBC/\xE6\x97\xA5.txt\0"s
      "UU conflict.txt\0"s
      "A  \0"s  // no path: dropped
      "D   lead and trail \0"s;
  const auto files = parse_status_z(out);
  // Eight records go in and the one without a path is dropped.
  ASSERT_EQ(files.size(), 7u);
  struct Want {
    std::string status, path;
    std::optional<std::string> old_path;
    bool untracked;
  };
  const Want want[] = {
      {"M", "sp ace\\\"q\".txt", std::nullopt, false},
      {"R", "new name.txt", "old name.txt", false},
      {"C", "copy.txt", std::nullopt, false},  // copies keep no oldPath
      {"RM", "moved\nline.txt", "orig.txt", false},
      {"??", "\xC3\xBC/\xE6\x97\xA5.txt", std::nullopt, true},
      {"UU", "conflict.txt", std::nullopt, false},
      {"D", " lead and trail ", std::nullopt, false},  // names are not trimmed
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].status, want[i].status) << i;
    EXPECT_EQ(files[i].path, want[i].path) << i;
    EXPECT_EQ(files[i].old_path, want[i].old_path) << i;
    EXPECT_EQ(files[i].is_untracked, want[i].untracked) << i;
  }
  EXPECT_TRUE(parse_status_z("").empty());
}

TEST(ParseNumstatZ, CountsByPathWithBinaryAndRenameForms) {
  const std::string out =
      "3\t1\ta.txt\0"s
      "-\t-\tbin.dat\0"s
      "0\t0\t\0old.txt\0new.txt\0"s
      "7\t2\twith\ttab.txt\0"s
      "5\t5\ta.txt\0"s;  // a second entry for one path: the first one counts
  const auto counts = parse_numstat_z(out);
  // The path is whatever follows the second tab, so a tab in it survives. An empty path there
  // means a rename, with the old and new names in the next two fields.
  ASSERT_EQ(counts.size(), 4u);
  EXPECT_EQ(counts.at("a.txt").additions, 3u);
  EXPECT_EQ(counts.at("a.txt").deletions, 1u);
  EXPECT_EQ(counts.at("bin.dat").additions, 0u);
  EXPECT_EQ(counts.at("bin.dat").deletions, 0u);
  EXPECT_EQ(counts.count("old.txt"), 0u);
  EXPECT_EQ(counts.count("new.txt"), 1u);
  EXPECT_EQ(counts.at("with\ttab.txt").additions, 7u);
}

TEST(ParseNumstatZ, EntriesKeepTheOldPathOfARename) {
  const std::string out =
      "3\t1\ta.txt\0"s
      "2\t4\t\0old name.txt\0new\tname.txt\0"s;
  const auto entries = parse_numstat_entries_z(out);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, "a.txt");
  EXPECT_EQ(entries[0].old_path, "");
  EXPECT_EQ(entries[0].counts.additions, 3u);
  EXPECT_EQ(entries[1].path, "new\tname.txt");
  EXPECT_EQ(entries[1].old_path, "old name.txt");
  EXPECT_EQ(entries[1].counts.additions, 2u);
  EXPECT_EQ(entries[1].counts.deletions, 4u);
}

// 4294967296 is one above the 32-bit maximum and gives 0, as does malformed text.
TEST(ParseCount, AcceptsUnsigned32BitDecimalsOnly) {
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"0", 0},          {"42", 42}, {"+7", 7}, {"4294967295", 4294967295u},
      {"4294967296", 0}, {"-", 0},   {"", 0},   {"+", 0},
      {"-1", 0},         {"12a", 0}, {" 1", 0},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(parse_count(in), out) << in;
}

}  // namespace
}  // namespace kelvra
