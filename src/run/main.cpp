#include "run/run.h"

int main(int argc, char** argv) {
  return zun3::run_program(zun3::kDoctorShell, argc, argv, zun3::run_doctor);
}
