// ResidentState: everything the launcher knows, in one record inside its own
// segment, alive from start to exit. The asm entry points reach the first
// RS_ASM_SIZE bytes through CS at the offsets of resident_layout.h.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "console/far.h"
#include "console/messages.h"
#include "console/vectors.h"
#include "launcher/resident_layout.h"
#include "swaprun/checksum.h"

struct CommandTail {
    uint8_t length;
    char text[80];  // at most 79 characters, then CR
};

struct [[gnu::packed]] ExecParams {
    uint16_t environment;
    FarPointer tail;
    FarPointer fcb1;
    FarPointer fcb2;
};
static_assert(sizeof(ExecParams) == 14);

// The caller's registers at a run request. Upper halves and FS/GS are kept
// as well: the launcher's own code uses them, the host may too.
struct SavedRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t ds, es, fs, gs;
};

enum class SwapMode : uint8_t { HardDisk, TwoDrive, SingleDrive };

inline SwapMode swap_mode_of(uint8_t host_flags) {
    if (host_flags & 0x40) return SwapMode::SingleDrive;
    if (host_flags & 0x30) return SwapMode::TwoDrive;
    return SwapMode::HardDisk;
}

struct ResidentState {
    // Shared with the asm entry points; see resident_layout.h.
    FarPointer prev_int16;
    FarPointer prev_int21;
    uint16_t launcher_ss, launcher_sp;
    uint16_t guest_ss, guest_sp;
    uint16_t exec_slot;
    uint8_t exec_failed;
    uint8_t busy;
    FarPointer caller_stack;  // SP, SS
    SavedRegisters regs;
    uint32_t filter_esp;
    uint16_t filter_ss;
    FarPointer screen_service;
    uint16_t redraw_ax;
    uint8_t redraw_cl;
    uint8_t unused_pad[3];
    uint32_t thunk_esp;
    ExecParams exec;
    char candidate[104];

    // Start-up and the utility.
    uint16_t own_psp;
    CommandTail tail;
    uint16_t path_cursor;
    char utility_name[11];
    char path_prefix[6];

    // Taken from the host at each service check or run.
    uint8_t host_flags;
    uint8_t query_reply;
    uint16_t system_drive;
    uint16_t return_drive;
    uint16_t station_id;

    // One run.
    uint16_t host_psp;
    uint16_t block_seg;
    uint16_t block_size;
    uint16_t block_owner;    // MCB owner and name as the host had them
    char block_name[8];
    // PSP:2Eh, where DOS keeps a process's stack at its INT 21h calls and
    // EXECs: the guest's EXEC would leave the launcher's pointing into the
    // private stack, and the utility's end returns through it.
    uint32_t launcher_dos_stack;
    uint32_t host_dos_stack;
    FarPointer host_dta;
    // Allocation strategy and UMB link before the guest (DOS 5+), FFFFh
    // where DOS has none.
    uint16_t memory_mode[2];

    // Swap store.
    uint32_t remaining;
    SwapCheck part_sum[2];
    uint16_t current_handle;
    char hd_swap_name[22];
    char floppy_swap1[16];
    char floppy_swap2[16];

    // Guest start and the file filter.
    char guest_dir[4];
    char guest_name[7];
    uint8_t empty_tail[2];
    char data_pattern[12];
    char config_pattern[13];

    Messages msg;

    VectorSnapshot startup_vectors;
    VectorSnapshot host_vectors;
};

extern ResidentState resident;

inline SwapMode swap_mode() { return swap_mode_of(resident.host_flags); }
