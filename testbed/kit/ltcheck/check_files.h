// The checks of the scratch drive after a run: the guest's files named as
// the station code says, no swap file left, d:\3D current again.
#pragma once
#include <stdint.h>

namespace ltcheck {

void check_names();
void check_place(uint8_t mode);

}  // namespace ltcheck
