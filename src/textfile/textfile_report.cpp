/*
 * Builds one gauge family that carries the base URL and the writer's version as labels, then
 * passes it to run_families to be placed among the run's own.
 */
#include "textfile/textfile_report.h"

#include "families/exposition.h"
#include "families/run_families.h"

namespace zun3 {

std::string textfile_report(const Diagnosis& run) {
  std::string build_info;
  append_gauge_header(
      build_info, "zun3_doctor_textfile_build_info",
      "The version of zun3-doctor-textfile that wrote this file, as a label; always 1.");
  build_info.append("zun3_doctor_textfile_build_info{").append(base_url_label(run));
  build_info.append(",version=").append(quoted_label_value(ZUN3_VERSION)).append("} 1\n");
  return run_families(run, build_info);
}

}  // namespace zun3
