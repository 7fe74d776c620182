// START: the checks before any run, then d:\3D with the kit's programs and
// the tag, and the snapshot every run is held to.
#pragma once
#include <stdint.h>

namespace ltcheck {

// LTEST d: [TWO|ONE]; 1 when LTEST must stop.
uint8_t cmd_start(const char* arg_drive, const char* arg_mode);

}  // namespace ltcheck
