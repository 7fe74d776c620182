// The shape of a swap: how a count splits into pieces and parts, and the
// station code in the swap names. Pure, so the host tests can reach it.
#pragma once
#include <stdint.h>

#include "console/screen.h"
#include "swaprun/state.h"

// 32 KB pieces keep every transfer inside one segment; only the last piece
// of a part may be larger (at most 65,520 bytes: counts are whole paragraphs).
constexpr uint32_t kPieceSize = 0x8000;
constexpr uint16_t kPieceParas = 0x800;
// What the first floppy holds in SingleDrive mode: five times 64 KB.
constexpr uint32_t kFirstDiskBytes = 327680;

inline uint16_t piece_size(uint32_t left) {
    return left >= 0x10000 ? (uint16_t)kPieceSize : (uint16_t)left;
}

// Bytes of the first swap file; the rest, if any, goes to the second.
inline uint32_t first_part(uint32_t count, SwapMode mode) {
    return mode == SwapMode::SingleDrive && count > kFirstDiskBytes ? kFirstDiskBytes : count;
}

// The two characters before the '.' become the station code, low byte
// first; 0 puts back "__". Gives the '.'.
char* stamp_name(char* name, uint16_t station);
