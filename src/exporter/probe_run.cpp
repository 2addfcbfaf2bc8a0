#include "exporter/probe_run.h"

#include "common/url_password.h"
#include "common/utf8.h"
#include "probe/fetch.h"
#include "report/report.h"
#include "report/text_report.h"
#include "run/diagnose.h"
#include "textfile/textfile_report.h"

namespace zun3 {
namespace {

constexpr std::string_view kWriterBuildInfo = "zun3_doctor_textfile_build_info";

// The exposition without the lines of the family `name`.
std::string without_family(std::string_view text, std::string_view name) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    std::string_view sample = line;
    if (sample.starts_with("# HELP ") || sample.starts_with("# TYPE ")) {
      sample.remove_prefix(7);
    }
    if (sample.starts_with(name) && sample.size() > name.size() &&
        (sample[name.size()] == '{' || sample[name.size()] == ' ')) {
      continue;
    }
    out.append(line);
  }
  return out;
}

// `text` percent-encoded, as the userinfo of a URL may hold it.
std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The target with the credentials as its userinfo, which the run's HTTP
// client sends as basic authentication.
std::string with_credentials(std::string_view target, const DaemonCredentials& credentials) {
  size_t scheme = target.find("://");
  if (scheme == std::string_view::npos) {
    return std::string(target);
  }
  return std::string(target.substr(0, scheme + 3)) + percent_encoded(credentials.username) + ":" +
         percent_encoded(credentials.password) + "@" + std::string(target.substr(scheme + 3));
}

}  // namespace

std::unique_ptr<FinishedRun> run_probe(const ProbeModule& module, std::string_view target,
                                       double deadline, AddressGuard /*guard*/) {
  auto run = std::make_unique<FinishedRun>();
  Diagnosis& d = run->diagnosis;
  std::string url =
      module.basic_auth ? with_credentials(target, *module.basic_auth) : std::string(target);
  diagnose(d, url, module.timeout, deadline, module.ca_file);
  d.shown_url = hide_password(strip_trailing_slashes(repair_utf8(std::string(target))));
  run->families = without_family(textfile_report(d), kWriterBuildInfo);
  return run;
}

std::string run_report(const Diagnosis& run) {
  return text_report(build_report(run), TextDestination::terminal);
}

}  // namespace zun3
