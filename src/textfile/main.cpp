/*
 * Starts the textfile writer by handing its shell, the arguments and run_textfile to run_program.
 */
#include "textfile/textfile_run.h"

int main(int argc, char** argv) {
  return zun3::run_program(zun3::kTextfileShell, argc, argv, zun3::run_textfile);
}
