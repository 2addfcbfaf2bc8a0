/*
 * Locates and reads golden files, and rewrites live outputs so that they compare with them as
 * plain text. The masking functions replace the port first and then the times, line by line for an
 * exposition and over the whole text for a plugin output. Family names come from the healthy
 * textfile golden, scenario names from running the fake daemon with --help.
 */
#include "support/golden.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "support/process.h"

namespace zun3::e2e {
namespace {

std::string masked_port(std::string text, int port) {
  const std::string from = "127.0.0.1:" + std::to_string(port);
  // The search resumes at the replacement, which cannot match again because PORT holds no digits,
  // so the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), "127.0.0.1:PORT");
  }
  return text;
}

}  // namespace

std::string golden_path(std::string_view kind, std::string_view name) {
  return std::string(GOLDEN_DIR) + "/" + std::string(kind) + "/" + std::string(name) +
         (kind == "textfile" ? ".prom" : ".txt");
}

std::string read_golden(std::string_view kind, std::string_view name) {
  const std::string path = golden_path(kind, name);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> textfile_families() {
  return golden_families(read_golden("textfile", "healthy"));
}

std::vector<std::string> golden_families(std::string_view exposition) {
  std::vector<std::string> families;
  std::istringstream lines{std::string(exposition)};
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("# TYPE ", 0) == 0) {
      // The prefix is 7 characters long: in "# TYPE up gauge" the next space is at 9, so 2
      // characters are taken, "up".
      families.push_back(line.substr(7, line.find(' ', 7) - 7));
    }
  }
  return families;
}

std::string masked_exposition(std::string_view exposition, int port) {
  // The name must end in _seconds: a_seconds{x="y"} 0.25 has its 0.25 masked, while
  // x_seconds_total and comment lines stay as they are.
  static const std::regex kTimed(R"(^([a-z0-9_]+_seconds(\{.*\})?) \S+$)");
  std::string out;
  std::istringstream lines{masked_port(std::string(exposition), port)};
  for (std::string line; std::getline(lines, line);) {
    out += std::regex_replace(line, kTimed, "$1 <time>") + "\n";
  }
  return out;
}

std::string masked_plugin_output(std::string_view output, int port) {
  // The unit and what follows it stay: time=0.012s;1;2 loses just the 0.012.
  static const std::regex kPerfTime(R"((time)=[0-9.e+-]+s)");
  static const std::regex kInSeconds(R"(\bin [0-9.]+ s\b)");
  std::string text = masked_port(std::string(output), port);
  text = std::regex_replace(text, kPerfTime, "$1=<time>s");
  return std::regex_replace(text, kInSeconds, "in <time> s");
}

std::vector<std::string> fake_daemon_scenarios() {
  RunResult help = run_program(FAKE_DAEMON_BIN, "zun3-fake-daemon", {"--help"}, 30);
  std::vector<std::string> names;
  std::istringstream lines(help.out);
  bool in_list = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "scenarios:") {
      in_list = true;
    } else if (in_list && line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ') {
      // Lines indented by more than two spaces are passed over. A name alone on its line has no
      // space after it, and substr then takes the rest.
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return names;
}

std::vector<std::string> golden_daemon_arguments(const std::string& scenario) {
  if (scenario == "trickle")
    return {"--pause", "0.001"};
  if (scenario == "big-metrics")
    return {"--metrics-bytes", "100000"};
  if (scenario == "big-status")
    return {"--status-bytes", "100000"};
  return {};
}

std::string without_family(std::string_view exposition, std::string_view name) {
  std::string out;
  std::istringstream lines{std::string(exposition)};
  for (std::string line; std::getline(lines, line);) {
    std::string_view sample = line;
    if (sample.starts_with("# HELP ") || sample.starts_with("# TYPE ")) {
      sample.remove_prefix(7);
    }
    // The name must be followed by a label set or a space, so removing up leaves up_total in
    // place.
    if (sample.starts_with(name) && sample.size() > name.size() &&
        (sample[name.size()] == '{' || sample[name.size()] == ' ')) {
      continue;
    }
    out += line + "\n";
  }
  return out;
}

bool updating_goldens() {
  const char* update = std::getenv("ZUN3_UPDATE_GOLDEN");
  // The null test comes first because a string_view must not be built from a null pointer.
  return update != nullptr && std::string_view(update) == "1";
}

}  // namespace zun3::e2e
