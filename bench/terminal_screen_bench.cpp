// What keeping each terminal's screen costs the backend: the rate at which the screen takes
// in output (plain lines as `cat` of a log prints them, coloured lines as `ls --color` and
// compilers print them, and cursor-addressed frames as agents' renderers draw them), set
// beside a bare copy of the same bytes, and how long a snapshot of a full screen with its
// scrollback takes to make.
//
//   build/bench/terminal_screen_bench [--mb N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "pty/terminal_screen.h"
#include "race.h"

namespace {

std::string plain_lines(std::size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) {
    out += "2026-12-18T04:10:" + std::to_string(i % 60) + " INFO request " + std::to_string(i) +
           " served in 12 ms from cache\r\n";
  }
  return out;
}

std::string coloured_lines(std::size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) {
    out += "\x1b[1;34msrc/\x1b[0m\x1b[32mparser_" + std::to_string(i) + ".ts\x1b[0m:\x1b[33m" +
           std::to_string(i % 400) +
           "\x1b[0m: \x1b[2mwarning:\x1b[22m unused variable \x1b[1m'tmp'\x1b[0m\r\n";
  }
  return out;
}

std::string frames(std::size_t bytes) {
  std::mt19937 rng(7);
  std::string out;
  while (out.size() < bytes) {
    for (int row = 1; row <= 40; ++row) {
      out += "\x1b[" + std::to_string(row) + ";1H\x1b[2K\x1b[38;5;" + std::to_string(rng() % 256) +
             "m│ " + std::string(60 + rng() % 50, static_cast<char>('a' + rng() % 26)) +
             " │\x1b[0m";
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mb = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--mb") == 0) mb = std::strtoul(argv[i + 1], nullptr, 10);
  }
  const std::size_t bytes = mb << 20;
  struct Kind {
    const char* name;
    std::string data;
  };
  const Kind kinds[] = {{"plain lines", plain_lines(bytes)},
                        {"coloured lines", coloured_lines(bytes)},
                        {"cursor-addressed frames", frames(bytes)}};
  std::printf("screen of 50 x 200, output fed in 64 KiB reads, %zu MB of each kind\n", mb);
  for (const Kind& k : kinds) {
    std::string sink;
    const auto t = bench::race(3, {[&] {
                                     kelvra::TerminalScreen screen(50, 200);
                                     for (std::size_t at = 0; at < k.data.size(); at += 65536) {
                                       screen.feed(std::string_view(k.data).substr(at, 65536));
                                     }
                                   },
                                   [&] {
                                     sink.clear();
                                     for (std::size_t at = 0; at < k.data.size(); at += 65536) {
                                       sink.append(std::string_view(k.data).substr(at, 65536));
                                     }
                                   }});
    const double mib = static_cast<double>(k.data.size()) / (1 << 20);
    std::printf("  %-24s screen %7.1f MB/s   bare copy %8.1f MB/s\n", k.name,
                mib / (t[0].median() / 1000), mib / (t[1].median() / 1000));
  }
  kelvra::TerminalScreen full(50, 200);
  full.feed(coloured_lines(8u << 20));
  std::size_t size = 0;
  const auto snap = bench::race(5, {[&] { size = full.snapshot().size(); }});
  std::printf("snapshot of a full screen with %zu scrollback rows: %.1f ms, %.1f MB\n",
              full.scrollback_rows(), snap[0].median(), static_cast<double>(size) / (1 << 20));
  return 0;
}
