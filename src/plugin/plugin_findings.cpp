/*
 * Puts into words what decided the plugin's state, as lists of pieces that plugin_output joins
 * into its status line. Failure messages lose their elapsed times and pass through plugin_text
 * before ToldOnce compares them, so failures that differ only in timing fall into one group. A run
 * cut by the deadline, an unreachable daemon and a completed run each have their own entry point,
 * and the first and last share check_findings. Order matters in the results, because the status
 * line drops pieces from the first one that does not fit.
 */
#include "plugin/plugin_findings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <utility>

#include "common/count_words.h"
#include "plugin/plugin_text.h"

namespace zun3 {
namespace {

// "2026-12-14 15:00 UTC"
std::string utc_date(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm parts = {};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

// Pieces of text, each with the names it stands for: the same words are told
// once, for every name that shares them, in the order they came.
class ToldOnce {
 public:
  void add(std::string words, std::string name) {
    // A linear search over a vector keeps the groups in order of arrival, which a map keyed by the
    // words would lose.
    auto same = std::find_if(groups_.begin(), groups_.end(),
                             [&words](const Group& g) { return g.words == words; });
    if (same == groups_.end()) {
      groups_.push_back({std::move(words), std::move(name)});
    } else {
      // The first name stands alone and later ones follow a comma: /status, then /health, gives
      // "/status, /health".
      same->names += ", " + name;
    }
  }
  bool one_group() const { return groups_.size() == 1; }
  // Needs at least one earlier add, since front() of an empty vector is undefined. one_group()
  // being true is enough.
  const std::string& first_words() const { return groups_.front().words; }

  // "NAMES (WORDS)" each
  std::vector<std::string> names_then_words() const {
    return each([](const Group& g) { return g.names + " (" + g.words + ")"; });
  }
  // "WORDS (NAMES)" each
  std::vector<std::string> words_then_names() const {
    return each([](const Group& g) { return g.words + " (" + g.names + ")"; });
  }

 private:
  struct Group {
    std::string words;
    std::string names;
  };
  template <typename Show>
  std::vector<std::string> each(Show show) const {
    std::vector<std::string> out;
    for (const Group& g : groups_) {
      out.push_back(show(g));
    }
    return out;
  }
  std::vector<Group> groups_;
};

std::string check_words(const Check& check, const Diagnosis& run) {
  for (const Probe& probe : run.probes) {
    // A check is tied to its probe by name, the endpoint's path. When that probe got an answer it
    // has no error, and the check falls back to its own detail below.
    if (check.name == probe.endpoint && probe.result.error) {
      return without_elapsed(*probe.result.error);
    }
  }
  return check.detail.prefix(kDetailRead);
}

// What is wrong with the certificate, or "" when nothing is.
std::string certificate_words(const CertificatePart& part) {
  // Used only where the finding is about an end date; the other cases name their subject
  // themselves.
  std::string which = part.chain_ends_first ? "a certificate of its chain" : "certificate";
  switch (part.finding) {
    case CertificateFinding::none: return "";
    case CertificateFinding::ended: return which + " expired " + utc_date(part.date);
    case CertificateFinding::not_yet_started:
      return "certificate not valid before " + utc_date(part.date);
    case CertificateFinding::chain_not_yet_valid:
      return "a certificate of its chain is not yet valid";
    case CertificateFinding::chain_expired: return "a certificate of its chain has expired";
    case CertificateFinding::ends_soon:
      return which + " expires in " + days_text(part.days_left) + " days (" + utc_date(part.date) +
             ")";
  }
  return "";
}

// "took 2.503 s, over 2 s", or "" within the thresholds.
std::string time_words(const TimePart& part) {
  // `over` holds the threshold that was passed, and is unset when none was.
  if (!part.over) {
    return "";
  }
  char took[32];
  std::snprintf(took, sizeof took, "%.3f", part.seconds);
  return "took " + std::string(took) + " s, over " + amount_text(*part.over) + " s";
}

}  // namespace

std::string without_elapsed(std::string_view message) {
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = message.find(" after ", pos)) != std::string_view::npos;) {
    // 7 is the length of " after ", so this is where the number would start.
    size_t digits = at + 7;
    size_t end = digits;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') {
      ++end;
    }
    std::string_view rest = message.substr(end);
    // The unit's length with its leading space, or 0 when the digits are followed by neither unit.
    size_t unit = rest.starts_with(" milliseconds") ? 13 : rest.starts_with(" ms") ? 3 : 0;
    // The unit must end the message or be followed by a colon or a space, so "after 3 msgs" is
    // kept whole. "port 1 after 3 ms: refused" becomes "port 1: refused".
    bool elapsed =
        end > digits && unit > 0 && (rest.size() == unit || rest[unit] == ':' || rest[unit] == ' ');
    // Text that is no elapsed time is copied up to the end of its digits. Either way `pos` moves
    // past this match, so the search always advances.
    out += message.substr(pos, (elapsed ? at : end) - pos);
    pos = elapsed ? end + unit : end;
  }
  out += message.substr(pos);
  return out;
}

Finding check_findings(const std::vector<const Check*>& checks, const Diagnosis& run) {
  ToldOnce told;
  for (const Check* check : checks) {
    // Grouping compares the words as they will be shown, so details that plugin_text makes equal
    // share one group.
    told.add(plugin_text(check_words(*check, run), kMaxDetail), plugin_text(check->name, kMaxName));
  }
  return told.names_then_words();
}

Finding unreachable_findings(const Diagnosis& run) {
  ToldOnce told;
  for (const Probe& probe : run.probes) {
    told.add(plugin_text(without_elapsed(probe.result.error.value_or("")), kMaxDetail),
             std::string(probe.endpoint));
  }
  // With one message for all probes the endpoint names add nothing, and a count replaces them.
  if (told.one_group()) {
    return {told.first_words() + " (all " + count_in_words(kEndpointCount) + " endpoints)"};
  }
  return told.words_then_names();
}

std::vector<Finding> deadline_findings(const DeadlinePart& part, const Diagnosis& run) {
  if (!part.cut) {
    return {};
  }
  Finding cut = {"no complete answer from " + std::string(part.cut->endpoint) + " within " +
                 amount_text(part.bound) + " s"};
  if (part.failed_before.empty()) {
    return {cut};
  }
  // What made the state first: the cut too when -t names CRITICAL.
  Finding failed = check_findings(part.failed_before, run);
  // A cut that is itself CRITICAL leads. With a milder state, such as -t 3:WARNING, the failed
  // checks come first.
  if (part.timeout_state == PluginState::critical) {
    return {cut, failed};
  }
  return {failed, cut};
}

std::vector<Finding> run_findings(const PluginVerdict& verdict, const Diagnosis& run) {
  std::vector<std::pair<PluginState, Finding>> found;
  if (std::string words = certificate_words(verdict.certificate); !words.empty()) {
    found.push_back({verdict.certificate.state, {std::move(words)}});
  }
  if (std::string words = time_words(verdict.time); !words.empty()) {
    found.push_back({verdict.time.state, {std::move(words)}});
  }
  if (!verdict.checks.worst.empty()) {
    found.push_back({verdict.checks.state, check_findings(verdict.checks.worst, run)});
  }
  // Relies on PluginState values growing with severity. Being stable, the sort keeps certificate,
  // time, checks among equals: a WARNING certificate with CRITICAL time and checks gives time,
  // checks, certificate.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Finding> out;
  for (auto& [state, finding] : found) {
    out.push_back(std::move(finding));
  }
  // An empty result makes plugin_output name what runs at the URL instead.
  return out;
}

}  // namespace zun3
