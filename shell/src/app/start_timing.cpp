#include "app/start_timing.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::startup {

namespace {

// The process's start in the kernel's boot-time clock, in milliseconds (clock-tick resolution).
double process_start_ms() {
  std::FILE* file = std::fopen("/proc/self/stat", "re");
  if (!file) return 0;
  char buffer[1024];
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  buffer[n] = 0;
  // Fields after the command name (which may hold spaces): the start time is the 20th of them.
  const char* at = std::strrchr(buffer, ')');
  if (!at) return 0;
  unsigned long long start = 0;
  int field = 0;
  for (const char* p = at + 2; *p && field < 20; ++p) {
    if (*p == ' ') {
      if (++field == 19) start = std::strtoull(p + 1, nullptr, 10);
    }
  }
  return double(start) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

double boot_clock_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

}  // namespace

void start_mark(const char* what) {
  static const bool enabled = std::getenv("QUORVANE_START_TIMING") != nullptr;
  if (!enabled) return;
  static const double started = process_start_ms();
  std::fprintf(stderr, "Quorvane: start: %-28s %7.1f ms\n", what, boot_clock_ms() - started);
}

}  // namespace qv::startup
