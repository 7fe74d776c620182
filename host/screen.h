// The host's ScreenService, called far on the caller's stack by
// host/screen.S, which keeps EBX, ESI, EDI and EBP. AX and CX are mostly
// constants: loaded inside, 16 bits each.
#pragma once
#include <stdint.h>

inline uint8_t screen_call(uint16_t ax, uint16_t cx) {
    uint16_t reply;
    asm volatile("movw %w[c], %%cx\n\tmovw %w[a], %%ax\n\tcallw screen_thunk"
                 : "=a"(reply)
                 : [a] "g"(ax), [c] "g"(cx)
                 : "memory", "cc", "ecx", "edx");
    return (uint8_t)reply;
}
