#pragma once
#include <stdint.h>

// One run request, from the register save to the wind-up. Called by the
// service with busy set and HostFlags fetched; the caller's registers and
// stack are given back by service/entry.S.
void run_swapped();

// The host's ScreenService, called far on the caller's stack (service/entry.S).
extern "C" uint8_t screen_call(uint16_t ax, uint16_t cx);
