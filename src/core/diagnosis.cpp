#include "core/diagnosis.h"

namespace zun3 {

double Diagnosis::started_unix() const {
  return std::chrono::duration<double>(started_at.time_since_epoch()).count();
}

double Diagnosis::finished_unix() const {
  return started_unix() + took.count();
}

}  // namespace zun3
