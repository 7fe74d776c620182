// The host's ScreenService, called far on the caller's stack by
// host/screen.S: AX the request, CX its argument; AL the reply.
#pragma once
#include <stdint.h>

#include "console/cpu.h"

inline uint8_t screen_call(uint16_t request, uint16_t argument) {
    return screen_thunk_call(request, argument);
}
