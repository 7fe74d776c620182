// Moving the host's block to its swap file(s) and back.
#pragma once
#include <stdint.h>

void stamp_swap_names();
bool swap_out(uint16_t block_seg, uint16_t block_paras);
void swap_in(uint16_t block_seg, uint16_t block_paras);  // fatal_stop on any failure
void delete_swap();
