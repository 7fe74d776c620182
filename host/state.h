// What the launcher keeps of the host that calls it: the caller's stack at
// its INT 16h call, whose segment names all of the host's data, the screen
// calls around a run and the host's settings byte. The asm reads the first
// fields at the offsets of host/layout.h.
#pragma once
#include <stdint.h>

#include "console/far.h"
#include "host/host.h"
#include "host/layout.h"

struct HostState {
    // The caller's stack, its whole ESP: its 32-bit code may use the upper
    // half.
    uint32_t caller_esp;
    uint16_t caller_ss;
    FarPointer screen_service;
    uint16_t thunk_sp;  // the private stack's upper half is 0
    uint8_t query_reply;  // the run's screen query, which picks the redraw
    uint8_t redraw;       // 1 once a run has come back: the redraw call is due
    // HostFlags, fetched at each service check and run request.
    uint8_t host_flags;
};

extern HostState host_state;

inline SwapMode swap_mode() { return swap_mode_of(host_state.host_flags); }
