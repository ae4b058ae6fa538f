#pragma once
// A snapshot of the process table and of the machine's memory, read from /proc.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra {

struct ProcEntry {
  pid_t pid = 0;
  char state = '?';  // R, S, D, T, Z (zombie: ended, not yet waited for), ...
  pid_t ppid = 0;
  pid_t session = 0;              // session id: the pid of the session's leader
  pid_t pgrp = 0;                 // process group id
  std::uint64_t start_ticks = 0;  // start time after boot, in clock ticks (tells reused pids apart)
  std::uint64_t cpu_ticks = 0;    // user + system time, in clock ticks
  std::uint64_t rss_bytes = 0;    // resident memory
};

// Parses one /proc/<pid>/stat line. The command name may contain spaces and parentheses,
// so fields are counted from its last ')'. Nothing when the line is malformed.
std::optional<ProcEntry> parse_proc_stat(std::string_view line, std::uint64_t page_size);

// Every process visible under `proc_root`; processes that end while it is read are left out.
std::vector<ProcEntry> read_process_table(const std::filesystem::path& proc_root = "/proc");

// One process by pid; nothing when it does not exist (any more).
std::optional<ProcEntry> read_process(pid_t pid, const std::filesystem::path& proc_root = "/proc");

// What a process runs: its name (comm, at most 15 bytes) and its command line, one entry
// per argument (a program that rewrote its title may show one entry holding blanks).
struct ProcCommand {
  std::string name;
  std::vector<std::string> argv;
};

// Nothing when the process does not exist (any more). A kernel thread has an empty argv.
std::optional<ProcCommand> read_process_command(pid_t pid,
                                                const std::filesystem::path& proc_root = "/proc");

// MemTotal of `meminfo` in bytes; 0 when unknown.
std::uint64_t read_total_memory(const std::filesystem::path& meminfo = "/proc/meminfo");

}  // namespace kelvra
