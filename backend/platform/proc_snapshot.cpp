/*
 * Reads process details and the memory total from the text files under /proc. The table reader and
 * the single-process reader share one stat parser; the command reader takes name and arguments
 * from two other files. Nothing is cached between calls. A process can exit while it is being
 * read, so a failed read or parse drops that entry from the table, or yields nullopt for a single
 * process.
 */
#include "platform/proc_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>

#include "common/unique_fd.h"

namespace kelvra {
namespace {

// Reads a small /proc file in one go (their content is generated at open/read time).
bool read_small_file(const char* path, std::string& out) {
  const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  // Callers reuse one string for several files, so old content must go first. After a failed read
  // it may hold a partial text.
  out.clear();
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::uint64_t system_page_size() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

// Accepts a token only when all of it is a number that fits T: "12a", an empty token and an
// overflowing value are refused.
template <typename T>
bool parse_number(std::string_view s, T& out) {
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

std::optional<ProcEntry> parse_proc_stat(std::string_view line, std::uint64_t page_size) {
  // The name may itself contain spaces and parentheses, so it runs from the first '(' to the last
  // ')'. In "7 (a) b) S 1" the name is "a) b" and the fields start at "S".
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  ProcEntry e;
  // Drops the space before '('. With nothing in front of it the token is empty and the line is
  // refused.
  if (!parse_number(line.substr(0, open > 0 ? open - 1 : 0), e.pid)) return std::nullopt;

  // Fields after the name, numbered as in proc(5): 3 state, 4 ppid, 5 pgrp, 6 session, 14 utime,
  // 15 stime, 22 starttime, 24 rss.
  std::string_view rest = line.substr(close + 1);
  std::uint64_t utime = 0, stime = 0, rss_pages = 0;
  // The pid and the name are fields 1 and 2, so the first token after the name becomes 3.
  int field = 2;
  int found = 0;
  while (!rest.empty() && field < 24) {
    const std::size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
    const std::string_view tok = rest.substr(0, end);
    rest.remove_prefix(end);
    ++field;
    bool ok = true;
    switch (field) {
      case 3:
        ok = tok.size() == 1;
        e.state = tok[0];
        break;
      case 4:
        ok = parse_number(tok, e.ppid);
        break;
      case 5:
        ok = parse_number(tok, e.pgrp);
        break;
      case 6:
        ok = parse_number(tok, e.session);
        break;
      case 14:
        ok = parse_number(tok, utime);
        break;
      case 15:
        ok = parse_number(tok, stime);
        break;
      case 22:
        ok = parse_number(tok, e.start_ticks);
        break;
      case 24:
        ok = parse_number(tok, rss_pages);
        break;
      default:
        // Continues the while loop, not the switch, so a field nobody wants is not counted in
        // `found`.
        continue;
    }
    if (!ok) return std::nullopt;
    ++found;
  }
  // Eight fields are picked out above; a line that ends early has fewer and is refused rather than
  // returned with zeros.
  if (found != 8) return std::nullopt;
  e.cpu_ticks = utime + stime;
  // The kernel counts resident memory in pages: 256 pages of 4096 bytes are 1048576 bytes.
  e.rss_bytes = rss_pages * page_size;
  return e;
}

// Returns an empty table when the folder cannot be opened.
std::vector<ProcEntry> read_process_table(const std::filesystem::path& proc_root) {
  std::vector<ProcEntry> table;
  DIR* dir = ::opendir(proc_root.c_str());
  if (dir == nullptr) return table;
  const std::uint64_t page_size = system_page_size();
  std::string path = proc_root.string() + "/";
  const std::size_t base_len = path.size();
  std::string text;
  while (const dirent* ent = ::readdir(dir)) {
    pid_t pid = 0;
    // Process folders have purely numeric names; others, such as "self", are skipped. The number
    // serves just as a filter, since the entry's pid comes from the stat line.
    if (!parse_number(std::string_view(ent->d_name), pid)) continue;
    // Cuts the path back to the root and its slash, so one string serves the whole scan.
    path.resize(base_len);
    path += ent->d_name;
    path += "/stat";
    if (!read_small_file(path.c_str(), text)) continue;
    if (auto e = parse_proc_stat(text, page_size)) table.push_back(*e);
  }
  ::closedir(dir);
  return table;
}

std::optional<ProcEntry> read_process(pid_t pid, const std::filesystem::path& proc_root) {
  const std::string path = proc_root.string() + "/" + std::to_string(pid) + "/stat";
  std::string text;
  if (!read_small_file(path.c_str(), text)) return std::nullopt;
  return parse_proc_stat(text, system_page_size());
}

std::optional<ProcCommand> read_process_command(pid_t pid, const std::filesystem::path& proc_root) {
  const std::string dir = proc_root.string() + "/" + std::to_string(pid) + "/";
  ProcCommand cmd;
  std::string text;
  if (!read_small_file((dir + "comm").c_str(), text)) return std::nullopt;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  cmd.name = text;
  if (!read_small_file((dir + "cmdline").c_str(), text)) return std::nullopt;
  // Arguments end with a NUL each; a rewritten title may lack the last one.
  std::size_t start = 0;
  // "git\0log\0" gives "git" and "log", and an empty argument between two NULs is kept. An empty
  // file, as kernel threads have, leaves argv empty.
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    cmd.argv.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return cmd;
}

// Returns 0 when the total cannot be read or parsed, which callers must check before dividing by
// it.
std::uint64_t read_total_memory(const std::filesystem::path& meminfo) {
  std::string text;
  if (!read_small_file(meminfo.c_str(), text)) return 0;
  constexpr std::string_view kKey = "MemTotal:";
  const std::size_t at = text.find(kKey);
  if (at == std::string::npos) return 0;
  std::string_view rest = std::string_view(text).substr(at + kKey.size());
  const std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return 0;
  rest.remove_prefix(start);
  // The number ends at the first space or newline; if neither follows, npos takes the rest of the
  // text. "16384 kB" yields 16384, returned as 16777216 bytes.
  const std::size_t end = std::min(rest.find(' '), rest.find('\n'));
  std::uint64_t kb = 0;
  if (!parse_number(rest.substr(0, end), kb)) return 0;
  return kb * 1024;  // the kernel's "kB" are KiB
}

}  // namespace kelvra
