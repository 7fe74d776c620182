#include "swaprun/state.h"

#include <stddef.h>

static_assert(offsetof(SwapRunState, prev_int21) == SR_PREV_INT21);
static_assert(offsetof(SwapRunState, filter_esp) == SR_FILTER_ESP);
static_assert(offsetof(SwapRunState, filter_ss) == SR_FILTER_SS);

constinit SwapRunNames swaprun_names = {
    .hd_swap_name = "\\3D\\3DSYS\\SWAP___.VKT",
    .floppy_swap1 = "A:\\SWAP1___.VKT",
    .floppy_swap2 = "A:\\SWAP2___.VKT",
    .guest_dir = "\\3D",
    .guest_name = "C3.VKT",
    .empty_tail = {0x00, 0x0D},
    .data_pattern = "DEF_DATA.3D",
    .config_pattern = "3DCONFIG.3DS",
};

// The launcher's lie over its start-up code (cmake/dos.ld keeps them at
// host_vectors); the test bed's drivers keep the run state in their image.
#ifdef HOST_BUILD
VectorSnapshot host_vectors;
#endif
#if defined(HOST_BUILD) || !defined(SWAPRUN_STATE_OVER_BOOT)
SwapRunState swaprun_state;
#endif
// swaprun/overlay.S tells cmake/dos.ld these sizes.
static_assert(sizeof(VectorSnapshot) == HOST_VECTORS_SIZE);
static_assert(sizeof(SwapRunState) == SR_STATE_SIZE);
