// What the resident service keeps: its place in the INT 16h chain and
// whether a run is under way. The asm entry reads them at the offsets of
// service/layout.h.
#pragma once
#include <stdint.h>

#include "console/far.h"
#include "service/layout.h"

struct ServiceState {
    FarPointer prev_int16;
    bool busy;  // 0 or 1: service/entry.S tests bit 0
};

extern ServiceState service_state;
