// What the resident service keeps: its place in the INT 16h chain, the
// caller's stack at a run request, the screen calls around a run and the
// host's settings byte. The asm entry reads the first fields at
// the offsets of service/layout.h.
#pragma once
#include <stdint.h>

#include "console/far.h"
#include "service/host.h"
#include "service/layout.h"

struct ServiceState {
    FarPointer prev_int16;
    FarPointer caller_stack;  // SP, SS
    FarPointer screen_service;
    uint32_t thunk_esp;
    uint8_t query_reply;  // the run's screen query, which picks the redraw
    uint8_t redraw;       // 1 once a run has come back: the redraw call is due
    bool busy;  // 0 or 1: service/entry.S tests bit 0
    // HostFlags, fetched at each service check and run request.
    uint8_t host_flags;
};

extern ServiceState service_state;

inline SwapMode swap_mode() { return swap_mode_of(service_state.host_flags); }
