/*
 * Turns the kernel's accounts of the running process into Prometheus text. process_families reads
 * /proc/self/stat once, has parse_proc_stat pick the numbers out, and appends one family after
 * another to a single string through the small formatting helpers. Each source is checked on its
 * own, so a failed read drops the families that rest on it and the others still appear. Nothing is
 * kept between calls.
 */
#include "exporter/process_metrics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <vector>

namespace zun3 {
namespace {

// The shortest text that reads back as the same double, whatever the locale: 2.5 gives "2.5" and
// 1000000 gives "1e+06". Such a text has at most 24 characters, so the buffer holds any value and
// `ec` needs no check.
std::string number(double value) {
  std::array<char, 32> buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), end);
}

void single(std::string& out, std::string_view name, std::string_view type, std::string_view help,
            const std::string& value) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
  out.append(name).append(" ").append(value).append("\n");
}

// The whole text has to be one decimal number: "", "-1", "12x" and a value past 64 bits all give
// nullopt.
std::optional<std::uint64_t> unsigned_of(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A file that cannot be opened reads as an empty string, which the parsers here answer with a
// failure or nullopt.
std::string whole_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

Result<ProcessStat> parse_proc_stat(std::string_view line) {
  // The last ')' ends the name, since the fields after it hold none: "7 (a) b) S 1" leaves " S 1",
  // and the first field is "S".
  size_t close = line.rfind(')');
  if (close == std::string_view::npos) {
    return Failure{"no command name"};
  }
  // The fields after the name, from the state (field 3) on.
  std::vector<std::string_view> fields;
  std::string_view rest = line.substr(close + 1);
  while (!rest.empty()) {
    size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(start);
    size_t end = rest.find_first_of(" \n");
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  // Fields 14, 15 (utime, stime), 22 (starttime), 23 (vsize), 24 (rss).
  auto field = [&fields](size_t number) -> std::optional<std::uint64_t> {
    // Numbers are those of the proc manual, counted from 1, and fields[0] is number 3; so utime,
    // number 14, is fields[11].
    if (number - 3 >= fields.size()) {
      return std::nullopt;
    }
    return unsigned_of(fields[number - 3]);
  };
  std::optional<std::uint64_t> user = field(14), system = field(15), start = field(22),
                               vsize = field(23), rss = field(24);
  if (!user || !system || !start || !vsize || !rss) {
    return Failure{"too few fields"};
  }
  return ProcessStat{*user, *system, *start, *vsize, *rss};
}

std::optional<std::uint64_t> boot_time_of(std::string_view proc_stat) {
  // The name has to start a line. In "cpu 1\nbtime 1700000000\n" the match is at 5, and skipping 7
  // characters, the newline included, reaches the digits.
  size_t at = proc_stat.starts_with("btime ") ? 0 : proc_stat.find("\nbtime ");
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view value = proc_stat.substr(at + (at == 0 ? 6 : 7));
  return unsigned_of(value.substr(0, value.find('\n')));
}

std::string process_families() {
  std::string out;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
  Result<ProcessStat> stat = parse_proc_stat(whole_file("/proc/self/stat"));
  if (stat) {
    // With 100 ticks a second, 250 user and 50 system ticks give 3 seconds.
    single(out, "process_cpu_seconds_total", "counter",
           "CPU time the exporter has used, user and system, in seconds.",
           number(static_cast<double>(stat->user_ticks + stat->system_ticks) / ticks));
  }
  if (DIR* fds = opendir("/proc/self/fd")) {
    // Every entry but the dots and the listing's own descriptor.
    std::size_t open = 0;
    // opendir holds a descriptor of its own in this very directory, closed again below, so it is
    // not counted.
    std::string own = std::to_string(dirfd(fds));
    while (const dirent* entry = readdir(fds)) {
      if (entry->d_name[0] != '.' && entry->d_name != own) {
        ++open;
      }
    }
    closedir(fds);
    single(out, "process_open_fds", "gauge", "File descriptors the exporter has open.",
           std::to_string(open));
  }
  rlimit limit{};
  // The soft limit, which is the one the kernel enforces.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    single(out, "process_max_fds", "gauge", "The most file descriptors the exporter may have open.",
           limit.rlim_cur == RLIM_INFINITY ? std::string("+Inf") : std::to_string(limit.rlim_cur));
  }
  if (stat) {
    single(out, "process_virtual_memory_bytes", "gauge", "The exporter's virtual memory, in bytes.",
           std::to_string(stat->virtual_bytes));
    single(out, "process_resident_memory_bytes", "gauge",
           "The exporter's resident memory, in bytes.",
           number(static_cast<double>(stat->resident_pages) * page));
    // Start ticks count from boot: a boot at 1700000000 and 250 ticks at 100 a second give
    // 1700000002.5.
    if (std::optional<std::uint64_t> boot = boot_time_of(whole_file("/proc/stat"))) {
      single(out, "process_start_time_seconds", "gauge",
             "When the exporter started, in seconds since the Unix epoch.",
             number(static_cast<double>(*boot) + static_cast<double>(stat->start_ticks) / ticks));
    }
  }
  return out;
}

}  // namespace zun3
