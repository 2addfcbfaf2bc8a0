/*
 * Turns argv into a ParsedOptions or a one-line error, and builds the texts for --help and
 * --version. parse_options walks the options with getopt_long, stores each value over the defaults
 * in DaemonOptions and stops at the first bad one. Checks that involve two options or the scenario
 * table come after the loop, since options may arrive in any order. The scenario check and the
 * list in the help both draw on the same scenario table, so a new scenario needs no change here.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zun3::fake {
namespace {

enum OptionId {
  // Starts above 255, the largest unsigned char value, so that no long option's id can equal 'h'
  // or the ':' and '?' that getopt_long returns.
  kScenario = 256,
  kHost,
  kPort,
  kLifetime,
  kPause,
  kRequestTimeout,
  kRoute,
  kMetricsBytes,
  kStatusBytes,
  kTlsCert,
  kTlsKey,
  kVersion,
};

std::optional<double> parse_seconds(const char* text) {
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  // end == text means there was no number at all, as with an empty value; *end catches a tail as
  // in 5s, and errno a value out of range. strtod also reads inf and nan, hence isfinite.
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value) || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<unsigned long long> parse_count(const char* text) {
  // strtoull skips blanks and accepts a sign, turning -1 into the largest value, so the first
  // character must be a digit. That rejects an empty value as well.
  if (*text < '0' || *text > '9') {
    return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || errno != 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

Result<ParsedOptions> parse_options(int argc, char** argv) {
  static const option kLong[] = {
      {"scenario", required_argument, nullptr, kScenario},
      {"host", required_argument, nullptr, kHost},
      {"port", required_argument, nullptr, kPort},
      {"lifetime", required_argument, nullptr, kLifetime},
      {"pause", required_argument, nullptr, kPause},
      {"request-timeout", required_argument, nullptr, kRequestTimeout},
      {"route", required_argument, nullptr, kRoute},
      {"metrics-bytes", required_argument, nullptr, kMetricsBytes},
      {"status-bytes", required_argument, nullptr, kStatusBytes},
      {"tls-cert", required_argument, nullptr, kTlsCert},
      {"tls-key", required_argument, nullptr, kTlsKey},
      {"version", no_argument, nullptr, kVersion},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };

  ParsedOptions parsed;
  DaemonOptions& o = parsed.options;
  auto fail = [](std::string message) { return Failure{std::move(message)}; };

  opterr = 0;
  int id;
  // The leading colon makes a missing value come back as ':' rather than '?', and opterr = 0 keeps
  // getopt_long from printing, so the error is reported once, by the caller.
  while ((id = getopt_long(argc, argv, ":h", kLong, nullptr)) != -1) {
    const std::string value = optarg ? optarg : "";
    switch (id) {
      case 'h': parsed.help = true; break;
      case kVersion: parsed.version = true; break;
      case kTlsCert: o.tls_cert = value; break;
      case kTlsKey: o.tls_key = value; break;
      case kScenario: o.scenario = value; break;
      case kHost: o.host = value; break;
      case kPort: {
        auto port = parse_count(optarg);
        if (!port || *port > 65535) {
          return fail("invalid port: " + value);
        }
        o.port = static_cast<int>(*port);
        break;
      }
      case kLifetime: {
        auto seconds = parse_seconds(optarg);
        if (!seconds) {
          return fail("invalid lifetime: " + value);
        }
        o.lifetime = *seconds;
        break;
      }
      case kPause: {
        auto seconds = parse_seconds(optarg);
        if (!seconds) {
          return fail("invalid pause: " + value);
        }
        o.pause = *seconds;
        break;
      }
      case kRequestTimeout: {
        auto seconds = parse_seconds(optarg);
        // 0 is refused here, though --lifetime and --pause accept it: a deadline of now would drop
        // a connection whose request has not arrived yet.
        if (!seconds || *seconds == 0) {
          return fail("invalid request timeout: " + value);
        }
        o.request_timeout = *seconds;
        break;
      }
      case kRoute: {
        // Split at the first '=', so the path cannot contain one but the file name can: /a=b=c
        // gives path /a and file b=c.
        size_t equals = value.find('=');
        if (equals == std::string::npos || equals == 0 || value[0] != '/' ||
            equals + 1 == value.size()) {
          return fail("invalid route, expected PATH=FILE: " + value);
        }
        o.routes.push_back({value.substr(0, equals), value.substr(equals + 1)});
        break;
      }
      case kMetricsBytes:
      case kStatusBytes: {
        auto bytes = parse_count(optarg);
        if (!bytes) {
          return fail("invalid byte count: " + value);
        }
        (id == kMetricsBytes ? o.sizes.metrics : o.sizes.status) = static_cast<size_t>(*bytes);
        break;
      }
      case ':': return fail(std::string("missing value for ") + argv[optind - 1]);
      default: return fail(std::string("unknown option: ") + argv[optind - 1]);
    }
  }
  if (optind < argc) {
    return fail(std::string("unexpected argument: ") + argv[optind]);
  }
  // Skips the checks below, so --help works beside an unknown scenario; a bad value met in the
  // loop has already failed.
  if (parsed.help || parsed.version) {
    return parsed;
  }
  if (!is_scenario(o.scenario)) {
    return fail("unknown scenario: " + o.scenario);
  }
  // True when exactly one of the two is set.
  if (o.tls_cert.empty() != o.tls_key.empty()) {
    return fail("--tls-cert and --tls-key go together");
  }
  return parsed;
}

std::string help_text() {
  std::string text =
      "usage: zun3-fake-daemon [options]\n"
      "\n"
      "A stand-in ZUN-3 daemon on loopback for rehearsing monitoring, tests and\n"
      "benchmarks. It prints \"listening on URL\" once ready, then\n"
      "\"request METHOD TARGET\" per request. See zun3-fake-daemon(1).\n"
      "\n"
      "options:\n"
      "  --scenario NAME      how to answer (default healthy)\n"
      "  --host ADDR          loopback address to bind (default 127.0.0.1)\n"
      "  --port N             port to bind, 0 for any free one (default 0)\n"
      "  --lifetime SECONDS   exit after this long, 0 for never (default 0)\n"
      "  --pause SECONDS      pause between trickled pieces (default 0.1)\n"
      "  --request-timeout SECONDS\n"
      "                       drop a connection whose request takes longer (default 30)\n"
      "  --route PATH=FILE    answer PATH with FILE's bytes as the raw response\n"
      "  --metrics-bytes N    /metrics size for big-metrics (default 100000000)\n"
      "  --status-bytes N     /status size for big-status (default 20000000)\n"
      "  --tls-cert FILE      serve https, presenting the PEM chain in FILE as given\n"
      "  --tls-key FILE       the PEM private key of the chain's first certificate\n"
      "  --version            print the version and exit\n"
      "  -h, --help           show this help and exit\n"
      "\n"
      "scenarios:\n";
  for (const ScenarioInfo& info : scenario_list()) {
    std::string name(info.name);
    // Pads to 18 characters but leaves at least two spaces: healthy (7) grows to 18,
    // version-mismatch (16) just fits, and a name of 20 would become 22.
    name.resize(std::max<size_t>(name.size() + 2, 18), ' ');
    text += "  " + name + std::string(info.summary) + "\n";
  }
  return text;
}

std::string version_text() {
  return "zun3-fake-daemon (zun3-doctor) " ZUN3_VERSION "\n";
}

}  // namespace zun3::fake
