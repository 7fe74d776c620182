#include "swaprun/plan.h"

#include <stddef.h>

#include "swaprun/swap.h"

char* stamp_name(char* name, uint16_t station) {
    while (*name != '.') ++name;
    if (!station) station = 0x5F5F;
    name[-2] = (char)station;
    name[-1] = (char)(station >> 8);
    return name;
}

// The three names lie back to back, so each search for a '.' goes on past
// the one before: one loop instead of three calls.
static_assert(offsetof(SwapRunState, floppy_swap1) ==
                  offsetof(SwapRunState, hd_swap_name) + sizeof swaprun_state.hd_swap_name &&
              offsetof(SwapRunState, floppy_swap2) ==
                  offsetof(SwapRunState, floppy_swap1) + sizeof swaprun_state.floppy_swap1);

void stamp_swap_names() {
    char* names = (char*)&swaprun_state;
    for (char* p = names + offsetof(SwapRunState, hd_swap_name); p < names + offsetof(SwapRunState, floppy_swap2); ++p)
        p = stamp_name(p, swaprun_state.station_id);
}
