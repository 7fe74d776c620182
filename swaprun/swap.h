// Moving the host's block to its swap file(s) and back.
#pragma once
#include <stdint.h>

#include "swaprun/state.h"

// The block is the run state's block_seg and block_mcb.size, so that the
// run's calls load nothing; the wrappers set them for a caller with a
// block of its own (g++ drops the stores where they are the same).
bool swap_out_block();
void swap_in_block();  // fatal_stop on any failure
inline bool swap_out(uint16_t block_seg, uint16_t block_paras) {
    swaprun_state.block_seg = block_seg;
    swaprun_state.block_mcb.size = block_paras;
    return swap_out_block();
}
inline void swap_in(uint16_t block_seg, uint16_t block_paras) {
    swaprun_state.block_seg = block_seg;
    swaprun_state.block_mcb.size = block_paras;
    swap_in_block();
}
void delete_swap();
