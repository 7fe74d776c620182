// The host's ScreenService, called far on the caller's stack by
// host/screen.S with AX and CX; AL its reply.
#pragma once
#include <stdint.h>

#include "console/cpu.h"

inline uint8_t screen_call(uint16_t ax, uint16_t cx) { return (uint8_t)CALL_AX_CX(screen_thunk, ax, cx); }
