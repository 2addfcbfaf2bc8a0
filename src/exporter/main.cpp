/*
 * Hands the command line to run_program with the exporter's shell and run_exporter.
 */
#include "exporter/exporter_run.h"

int main(int argc, char** argv) {
  return zun3::run_program(zun3::kExporterShell, argc, argv, zun3::run_exporter);
}
