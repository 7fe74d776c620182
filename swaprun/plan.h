// The shape of a swap: how a count splits into pieces and parts, the disks
// to ask for, and the station code in the swap names. Free of DOS calls,
// so the host tests can reach it; ask_for_disk shows the prompt it
// decides on.
#pragma once
#include <stdint.h>

#include "console/screen.h"
#include "host/host.h"
#include "swaprun/state.h"

// 32 KB pieces keep every transfer inside one segment; only the last piece
// of a part may be larger (at most 65,520 bytes: counts are whole paragraphs).
// The swap counts in paragraphs, which keeps its numbers in 16 bits.
constexpr uint32_t kPieceSize = 0x8000;
constexpr uint16_t kPieceParas = 0x800;
// What the first floppy holds in SingleDrive mode: five times 64 KB.
constexpr uint32_t kFirstDiskBytes = 327680;
constexpr uint16_t kFirstDiskParas = (uint16_t)(kFirstDiskBytes / 16);

inline uint16_t piece_paras(uint16_t left) { return left >= 0x1000 ? kPieceParas : left; }
inline uint16_t piece_size(uint32_t left) { return (uint16_t)(piece_paras((uint16_t)(left >> 4)) << 4); }

// What goes to the first swap file; the rest, if any, goes to the second.
inline uint16_t first_paras(uint16_t paras, SwapMode mode) {
    return mode == SwapMode::SingleDrive && paras > kFirstDiskParas ? kFirstDiskParas : paras;
}
inline uint32_t first_part(uint32_t count, SwapMode mode) {
    return (uint32_t)first_paras((uint16_t)(count >> 4), mode) << 4;
}

// Whether a prompt is shown in a swap mode.
bool prompt_applies(DiskPrompt which, SwapMode mode);
// The prompt where the mode changes that disk.
inline void ask_for_disk(DiskPrompt which, SwapMode mode) {
    if (prompt_applies(which, mode)) prompt_disk(which);
}

// The two characters before the '.' become the station code, low byte
// first; 0 puts back "__". Gives the '.'.
char* stamp_name(char* name, uint16_t station);
// All three swap names with the run's station code.
void stamp_swap_names();
