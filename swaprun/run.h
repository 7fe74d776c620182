#pragma once
#include <stdint.h>

// One run request, from the register save to the wind-up. Called by the
// service with busy set and HostFlags fetched; the caller's registers and
// stack are given back by service/entry.S.
void run_swapped();
// Once, at the start: the segment of the launcher's INT 23h and INT 24h and
// of the file filter.
void prepare_run_handlers();

// The host's ScreenService, called far on the caller's stack by
// service/entry.S, which keeps EBX, ESI, EDI and EBP. AX and CX are mostly
// constants: loaded inside, 16 bits each.
inline uint8_t screen_call(uint16_t ax, uint16_t cx) {
    uint16_t reply;
    asm volatile("movw %w[c], %%cx\n\tmovw %w[a], %%ax\n\tcallw screen_thunk"
                 : "=a"(reply)
                 : [a] "g"(ax), [c] "g"(cx)
                 : "memory", "cc", "ecx", "edx");
    return (uint8_t)reply;
}
