#include "swaprun/plan.h"

#include <stddef.h>

#include "swaprun/swap.h"

// Only the floppy modes change disks, and only SingleDrive swaps a second
// disk or the program disk through the one drive: with the modes in order
// HardDisk, TwoDrive, SingleDrive, the first-disk prompt needs a mode above
// HardDisk, the others one above TwoDrive.
bool prompt_applies(DiskPrompt which, SwapMode mode) {
    return (uint8_t)mode > (uint8_t)(which != DiskPrompt::FirstSwap);
}

char* stamp_name(char* name, uint16_t station) {
    while (*name != '.') ++name;
    if (!station) station = 0x5F5F;
    name[-2] = (char)station;
    name[-1] = (char)(station >> 8);
    return name;
}

// The three names lie back to back, so each search for a '.' goes on past
// the one before: one loop instead of three calls.
static_assert(offsetof(SwapRunNames, floppy_swap1) ==
                  offsetof(SwapRunNames, hd_swap_name) + sizeof swaprun_names.hd_swap_name &&
              offsetof(SwapRunNames, floppy_swap2) ==
                  offsetof(SwapRunNames, floppy_swap1) + sizeof swaprun_names.floppy_swap1);

void stamp_swap_names() {
    char* names = (char*)&swaprun_names;
    for (char* p = names + offsetof(SwapRunNames, hd_swap_name); p < names + offsetof(SwapRunNames, floppy_swap2); ++p)
        p = stamp_name(p, swaprun_state.station_id);
}
