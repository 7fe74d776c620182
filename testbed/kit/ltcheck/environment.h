// The settings the kit's programs read from their environment. Each run
// gets them in an environment of its own: the shell's variables, less any
// of these, and then these, so the shell needs no room for them (a DOS 3.3
// shell has 160 bytes, COMMAND /C no more than it needs).
#pragma once
#include <stdint.h>

namespace ltcheck {

void run_settings();  // for the run that kind and flags describe
// The run's environment in a block of its own; 0 when there is no memory.
uint16_t environment_block();

}  // namespace ltcheck
