#include "cli/command_line.h"

#include <getopt.h>

#include <charconv>
#include <cstdlib>

#include "common/url_password.h"

namespace zun3 {
namespace {

// getopt_long's value of an option without a short form, clear of every
// short option character.
constexpr int kFirstLongOnly = 256;

// Gives each long-only option its own value: index 2 without a short form is 258, while a short
// 'h' is simply its character code. find_def reverses this, so both must see the same definitions
// in the same order.
int id_of(const OptionDef& def, size_t index) {
  return def.short_name != 0 ? def.short_name : kFirstLongOnly + static_cast<int>(index);
}

// The definition getopt_long returned or complained about, by its value.
const OptionDef* find_def(std::span<const OptionDef> defs, int id, size_t* index = nullptr) {
  for (size_t i = 0; i < defs.size(); ++i) {
    if (id_of(defs[i], i) == id) {
      if (index) {
        *index = i;
      }
      return &defs[i];
    }
  }
  return nullptr;
}

std::string long_name(const OptionDef& def) {
  return "--" + std::string(def.long_name);
}

std::string short_name(const OptionDef& def) {
  return "-" + std::string(1, def.short_name);
}

// The arguments as getopt_long reads them: a program name, then `args`, then
// a null pointer; `storage` keeps the strings the pointers point into.
struct GetoptArguments {
  // The pointers stay good when the struct is moved, since a moved vector keeps its elements in
  // place; in a copy they would still point into the original's strings.
  std::vector<std::string> storage;
  std::vector<char*> argv;
  int argc() const { return static_cast<int>(storage.size()); }
};

GetoptArguments getopt_arguments(const std::vector<std::string>& args) {
  GetoptArguments arguments;
  arguments.storage.reserve(args.size() + 1);
  arguments.storage.emplace_back("zun3");
  arguments.storage.insert(arguments.storage.end(), args.begin(), args.end());
  // Pointers are taken only once storage is complete, because growing the vector could move the
  // strings.
  for (std::string& s : arguments.storage) {
    arguments.argv.push_back(s.data());
  }
  arguments.argv.push_back(nullptr);
  return arguments;
}

}  // namespace

Result<std::vector<GivenOption>> read_options(const std::vector<std::string>& args,
                                              std::span<const OptionDef> defs) {
  std::vector<struct option> long_options;
  std::string short_options = ":";  // a missing value is ':', not '?'
  for (size_t i = 0; i < defs.size(); ++i) {
    const OptionDef& def = defs[i];
    long_options.push_back(
        {def.long_name, def.takes_value ? required_argument : no_argument, nullptr, id_of(def, i)});
    if (def.short_name != 0) {
      short_options += def.short_name;
      short_options += def.takes_value ? ":" : "";
    }
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  GetoptArguments arguments = getopt_arguments(args);
  std::vector<char*>& argv = arguments.argv;
  const int argc = arguments.argc();
  std::vector<GivenOption> given;
  optind = 0;  // full reinitialisation of getopt's state
  opterr = 0;  // our own messages
  for (;;) {
    int long_index = -1;
    int c = getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), &long_index);
    if (c == -1) {
      break;
    }
    // The argument getopt just looked at (argv is permuted). Messages quote
    // arguments through hide_password: a misspelt option or a stray argument
    // may be a base URL with its password.
    std::string current = optind > 0 && optind <= argc ? argv[static_cast<size_t>(optind - 1)] : "";
    size_t index = 0;
    if (c == ':') {
      const OptionDef* def = find_def(defs, optopt);
      return Failure{"argument " +
                     (current.starts_with("--") ? long_name(*def) : short_name(*def)) +
                     ": expected one argument"};
    }
    if (c == '?') {
      const OptionDef* known = find_def(defs, optopt);
      if (known != nullptr && !known->takes_value && current.starts_with("--")) {
        return Failure{"argument " + long_name(*known) + ": ignored explicit argument in '" +
                       hide_password(current) + "'"};
      }
      if (optopt != 0) {
        return Failure{"unrecognized arguments: -" + std::string(1, static_cast<char>(optopt))};
      }
      return Failure{"unrecognized or ambiguous option: " + hide_password(current)};
    }
    const OptionDef& def = *find_def(defs, c, &index);
    given.push_back({index, optarg != nullptr ? optarg : "",
                     long_index >= 0 ? long_name(def) : short_name(def), def.sets, def.id});
    if (def.ends_reading) {
      return given;
    }
  }
  if (optind < argc) {
    std::string rest;
    for (int i = optind; i < argc; ++i) {
      rest += (rest.empty() ? "" : " ") + hide_password(argv[static_cast<size_t>(i)]);
    }
    return Failure{"unrecognized arguments: " + rest};
  }
  return given;
}

std::optional<double> parse_real(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars accepts a minus itself, so without this test "--5" would be read as 5, negated
  // twice.
  if (text.empty() || text.front() == '+' || text.front() == '-') {
    return std::nullopt;
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text: "5s" stops at the 's' and is refused, as is text with
  // no number at all.
  if (ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  if (ec == std::errc::result_out_of_range) {
    // Too large is infinite, too small is zero; strtod rounds the same way.
    // No locale is ever set, so strtod reads '.' as the decimal point.
    value = std::strtod(std::string(text).c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // The sign goes on last, so it also reaches zero and infinity: "-0" gives -0.0 and "-inf" minus
  // infinity.
  return negative ? -value : value;
}

Result<double> real_value(const GivenOption& option) {
  if (std::optional<double> value = parse_real(option.value)) {
    return *value;
  }
  return Failure{"argument " + option.name + ": invalid float value: '" +
                 hide_password(option.value) + "'"};
}

Result<void> read_probe_option(const GivenOption& option, ProbeOptions& probe) {
  switch (option.sets) {
    case ProbeSetting::base_url: probe.base_url = option.value; break;
    case ProbeSetting::timeout: {
      Result<double> timeout = real_value(option);
      if (!timeout) {
        return Failure{timeout.error()};
      }
      probe.timeout = *timeout;
      break;
    }
    case ProbeSetting::none: break;
  }
  return {};
}

std::string program_name(const std::vector<std::string>& argv, std::string_view fallback) {
  if (argv.empty() || argv[0].empty()) {
    return std::string(fallback);
  }
  size_t slash = argv[0].rfind('/');
  return slash == std::string::npos ? argv[0] : argv[0].substr(slash + 1);
}

// The URL comes from its constant, but the 5.0 is plain text and has to be changed together with
// the default in ProbeOptions.
std::string probe_options_help() {
  return "  --base-url BASE_URL  base URL of the daemon (default: " + std::string(kDefaultBaseUrl) +
         ")\n"
         "  --timeout TIMEOUT    seconds to wait for the connection and for each piece of\n"
         "                       data from the daemon (default: 5.0)\n";
}

}  // namespace zun3
