#include "checks/verdict.h"

namespace zun3 {

// A warning does not end the loop, because a later failure outranks it: warn, pass, fail gives
// fail.
CheckStatus worst_status(const CheckList& checks) {
  CheckStatus worst = CheckStatus::pass;
  for (const Check& c : checks) {
    if (c.status == CheckStatus::fail) {
      return CheckStatus::fail;
    }
    if (c.status == CheckStatus::warn) {
      worst = CheckStatus::warn;
    }
  }
  return worst;
}

int doctor_exit_status(const CheckList& checks) {
  return worst_status(checks) == CheckStatus::fail ? 2 : 0;
}

int textfile_exit_status(const CheckList& checks) {
  return doctor_exit_status(checks);
}

}  // namespace zun3
