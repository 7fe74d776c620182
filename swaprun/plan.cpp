#include "swaprun/plan.h"

#include "swaprun/swap.h"

void stamp_name(char* name, uint16_t station) {
    while (*name != '.') ++name;
    if (!station) station = 0x5F5F;
    name[-2] = (char)station;
    name[-1] = (char)(station >> 8);
}

void stamp_swap_names() {
    uint16_t id = swaprun_state.station_id;
    stamp_name(swaprun_state.hd_swap_name, id);
    stamp_name(swaprun_state.floppy_swap1, id);
    stamp_name(swaprun_state.floppy_swap2, id);
}
