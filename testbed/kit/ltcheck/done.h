// DONE: d:\3D removed, the user's drive and directory back, the failed
// checks listed again and the tally.
#pragma once
#include <stdint.h>

namespace ltcheck {

uint8_t cmd_done(const char* arg_drive);

}  // namespace ltcheck
