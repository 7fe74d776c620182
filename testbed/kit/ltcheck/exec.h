// Starting a program from d:\3D as the shell would: the launcher for a run,
// and LTCHECK itself under LH as the yardstick of the shell's own LH.
#pragma once
#include <stdint.h>

namespace ltcheck {

extern uint16_t run_rc;  // the launcher's return code; FFFFh: it did not start

// LAUNCH.EXE /RUN HOST.EXE with the run's environment, through the shell's
// LH for the LH run; false when it could not be started.
bool start_run(uint16_t env);

// What the shell's own LH leaves after a program, from LH of this one
// doing nothing; then the mode as it was before LTEST again.
void lh_of_nothing();

}  // namespace ltcheck
