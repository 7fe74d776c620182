// What one run keeps: the file filter's place in the INT 21h chain, the
// host's drives, station code, PSP, DTA and block, the swap store's checks;
// apart, the names of the swap files and of the guest. The filter reads
// the run state's first fields at the offsets of swaprun/layout.h.
#pragma once
#include <stdint.h>

#include "console/exec.h"
#include "console/far.h"
#include "console/vectors.h"
#include "swaprun/checksum.h"
#include "swaprun/layout.h"

// A memory control block from its byte 1 on: the host's block's is kept
// whole and written back whole after a run, since the Allocate there makes
// the launcher the owner (the size it writes is the same).
struct [[gnu::packed]] McbImage {
    uint16_t owner;
    uint16_t size;  // paragraphs
    uint8_t unused[3];
    char name[8];
};
static_assert(sizeof(McbImage) == 15);

struct SwapRunState {
    FarPointer prev_int21;
    uint32_t filter_esp;
    uint16_t filter_ss;
    ExecSlot guest_slot;

    // Taken from the host at the start of each run.
    uint16_t system_drive;
    uint16_t return_drive;
    uint16_t station_id;

    uint16_t host_psp;
    uint16_t block_seg;
    McbImage block_mcb;
    // PSP:2Eh, where DOS keeps a process's stack at its INT 21h calls and
    // EXECs: the guest's EXEC would leave the launcher's pointing into the
    // private stack, and the utility's end returns through it.
    uint32_t launcher_dos_stack;
    uint32_t host_dos_stack;
    FarPointer host_dta;
    // Allocation strategy and UMB link before the guest (DOS 5+), FFh
    // where DOS has none.
    uint8_t memory_mode[2];

    // Swap store: each part's check, kept from its write to its read.
    SwapCheck part_sum[2];
};

// A run writes every field before it reads it, so the launcher keeps the
// run state with no initial value, over start-up code (cmake/dos.ld).
extern SwapRunState swaprun_state;

// The swap files' names, stamped with the station code at each run, the
// guest's and the file filter's patterns.
struct SwapRunNames {
    char hd_swap_name[22];
    char floppy_swap1[16];
    char floppy_swap2[16];

    // Guest start and the file filter.
    char guest_dir[4];
    char guest_name[7];
    uint8_t empty_tail[2];
    char data_pattern[12];
    char config_pattern[13];
};

extern SwapRunNames swaprun_names;
// The host's vectors while the start-up ones are in place; only a run
// writes it, after the start-up code lying under it has finished.
extern VectorSnapshot host_vectors;
