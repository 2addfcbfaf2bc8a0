/*
 * Passes the command line to run_program and exits with its result.
 */
#include "plugin/plugin_run.h"

int main(int argc, char** argv) {
  return zun3::run_program(zun3::kPluginShell, argc, argv, zun3::run_plugin);
}
