#include "swaprun/state.h"

#include <stddef.h>

static_assert(offsetof(SwapRunState, prev_int21) == SR_PREV_INT21);
static_assert(offsetof(SwapRunState, filter_esp) == SR_FILTER_ESP);
static_assert(offsetof(SwapRunState, filter_ss) == SR_FILTER_SS);

constinit SwapRunState swaprun_state = {
    .hd_swap_name = "\\3D\\3DSYS\\SWAP___.VKT",
    .floppy_swap1 = "A:\\SWAP1___.VKT",
    .floppy_swap2 = "A:\\SWAP2___.VKT",
    .guest_dir = "\\3D",
    .guest_name = "C3.VKT",
    .empty_tail = {0x00, 0x0D},
    .data_pattern = "DEF_DATA.3D",
    .config_pattern = "3DCONFIG.3DS",
};

// The DOS build's lies over the start-up code (cmake/dos.ld).
#ifdef HOST_BUILD
VectorSnapshot host_vectors;
#endif
