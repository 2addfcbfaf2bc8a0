/*
 * Judges a daemon's answers and records the results as named checks. read_build_info takes two
 * version labels from the metrics text, and add_answer_checks compares them with the versions in
 * the summary, then grades the summary's flags. Only the version comparison can fail; a flag that
 * is not true merely warns.
 */
#include "checks/answer_checks.h"

#include "checks/check_table.h"
#include "checks/display_text.h"
#include "probe/metric_label.h"

namespace zun3 {
namespace {

// A missing value, the string "true" and the number 1 all count as not true.
bool strictly_true(const JsonValue* v) {
  return v && v->kind == JsonValue::Kind::boolean && v->boolean;
}

bool label_truthy(const std::optional<std::string_view>& label) {
  return label && !label->empty();
}

// Only a JSON string equals a label; a number never does, whatever its digits.
bool same_version(const JsonValue* v, const std::optional<std::string_view>& label) {
  return v && v->kind == JsonValue::Kind::string && label && v->text == *label;
}

CheckStatus pass_when(bool ok) {
  return ok ? CheckStatus::pass : CheckStatus::warn;
}

}  // namespace

// The result holds views rather than strings, so the metrics text has to outlive it.
BuildInfo read_build_info(std::string_view metrics) {
  return {metric_label_view(metrics, kBuildInfoMetric, kDaemonVersionLabel),
          metric_label_view(metrics, kBuildInfoMetric, kContractVersionLabel)};
}

void add_answer_checks(CheckList& checks, const Summary& s, const BuildInfo& build_info) {
  const auto& [daemon, contract] = build_info;
  // All four versions must be there before they are compared; a missing or empty label leads to a
  // warning, not a failure.
  if (is_truthy(s.status_version) && is_truthy(s.contract_version) && label_truthy(daemon) &&
      label_truthy(contract)) {
    // Both pairs must match: status "1.2" and contract "3" pass against labels "1.2" and "3", but
    // fail if the contract label is "4".
    bool agree =
        same_version(s.status_version, daemon) && same_version(s.contract_version, contract);
    // The labels are referred to, not copied: one can be as long as the body.
    DetailText detail = "status=" + display_text(s.status_version) +
                        ", contract=" + display_text(s.contract_version) + ", metrics_daemon=";
    // The condition above guarantees that both optionals hold a value here.
    detail.refer(*daemon);
    detail += ", metrics_contract=";
    detail.refer(*contract);
    add_check(checks, std::string(answer_check_name(AnswerCheck::version_consistency)),
              agree ? CheckStatus::pass : CheckStatus::fail, std::move(detail));
  } else {
    add_check(checks, std::string(answer_check_name(AnswerCheck::version_consistency)),
              CheckStatus::warn, "Could not fully verify version consistency");
  }
  add_check(checks, std::string(answer_check_name(AnswerCheck::config_present)),
            pass_when(strictly_true(s.config_present)),
            "config_present=" + display_text(s.config_present));
  add_check(checks, std::string(answer_check_name(AnswerCheck::api_key_present)),
            pass_when(strictly_true(s.api_key_present)),
            "api_key_present=" + display_text(s.api_key_present));
  add_check(checks, std::string(answer_check_name(AnswerCheck::safe_to_consume)),
            pass_when(strictly_true(s.safe_to_consume)),
            "safe_to_consume=" + display_text(s.safe_to_consume) +
                ", mode=" + display_text(s.mode) + ", reason=" + display_text(s.reason));
  // This status is constant and does not depend on the summary or the labels.
  add_check(checks, std::string(answer_check_name(AnswerCheck::secret_safe)), CheckStatus::pass,
            "Doctor reports presence booleans only. It does not print API keys or secret values.");
}

}  // namespace zun3
