#pragma once

#include <string>
#include <string_view>
#include <vector>

// The golden outputs in tests/golden: one writer file and one plugin output
// per fake-daemon scenario, with what changes from run to run masked, so a
// reader sees a whole output as a monitor reads it.
namespace zun3::e2e {

// tests/golden/KIND/NAME, KIND "textfile" (NAME.prom) or "plugin" (NAME.txt).
std::string golden_path(std::string_view kind, std::string_view name);

// The golden file's text; empty after marking the current test failed when
// it cannot be read.
std::string read_golden(std::string_view kind, std::string_view name);

// The families the writer writes for a run over plain http, and no others:
// those of the healthy scenario's golden file.
std::vector<std::string> textfile_families();

// The families a golden exposition declares, in order, from its TYPE lines.
std::vector<std::string> golden_families(std::string_view exposition);

// An exposition with every *_seconds sample's value written "<time>" and
// `port` written "PORT" where it follows "127.0.0.1:".
std::string masked_exposition(std::string_view exposition, int port);

// A plugin output with every performance-data time and "in N s" written
// "<time>", and `port` as masked_exposition masks it.
std::string masked_plugin_output(std::string_view output, int port);

// The scenarios as the fake daemon's --help lists them.
std::vector<std::string> fake_daemon_scenarios();

// The fake daemon's arguments that keep a scenario's run short and its
// output the same each time.
std::vector<std::string> golden_daemon_arguments(const std::string& scenario);

// The exposition without the HELP, TYPE and sample lines of family `name`.
std::string without_family(std::string_view exposition, std::string_view name);

// Whether golden files are to be written anew from this run
// (ZUN3_UPDATE_GOLDEN=1 in the environment).
bool updating_goldens();

}  // namespace zun3::e2e
