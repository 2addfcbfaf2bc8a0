#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zun3 {

// What /proc/PID/stat says of a process that the process_* families show.
struct ProcessStat {
  std::uint64_t user_ticks = 0;
  std::uint64_t system_ticks = 0;
  std::uint64_t start_ticks = 0;  // after boot
  std::uint64_t virtual_bytes = 0;
  std::uint64_t resident_pages = 0;
};

// Reads a /proc/PID/stat line; the command's name, in parentheses, may hold
// anything, parentheses and spaces included.
Result<ProcessStat> parse_proc_stat(std::string_view line);

// The boot time in the "btime" line of /proc/stat, in Unix seconds.
std::optional<std::uint64_t> boot_time_of(std::string_view proc_stat);

// The standard process families of this process, read from /proc/self:
// process_cpu_seconds_total, process_resident_memory_bytes,
// process_virtual_memory_bytes, process_open_fds, process_max_fds and
// process_start_time_seconds; a family whose source cannot be read is left
// out.
std::string process_families();

}  // namespace zun3
