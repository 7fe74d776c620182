#include "swaprun/swap.h"

#include "console/dos.h"
#include "console/file.h"
#include "console/screen.h"
#include "service/state.h"
#include "swaprun/checksum.h"
#include "swaprun/plan.h"
#include "swaprun/state.h"

// One swap's direction, the segment of its next piece, and what is left of
// the part being moved with the check of what has been.
static bool writing;
static uint16_t position;
static uint32_t part_left;
static SwapCheck part_check;

static_assert((uint8_t)DiskPrompt::FirstSwap == 0 && (uint8_t)DiskPrompt::SecondSwap == 1,
              "a part's number is its prompt");

// A: in the floppy modes, else the system drive. A drive that does not
// become current counts as a file that would not open.
static bool select_swap_drive() {
    uint8_t drive = swap_mode() == SwapMode::HardDisk ? (uint8_t)(swaprun_state.system_drive - 'A') : 0;
    dos_select_disk(drive);
    return dos_current_disk() == drive;
}

// Moves the part between the current file and memory in pieces, and closes
// the file whatever happens.
[[gnu::noinline]] static bool move_chunks() {
    bool ok = true;
    part_check = {};
    while (part_left) {
        uint16_t n = piece_size(part_left), moved;
        ok = (writing ? file_write : file_read)(n, position, &moved) && moved == n;
        if (!ok) break;
        checksum_add(part_check, position, (uint16_t)(n >> 4));
        part_left -= n;
        position += kPieceParas;
    }
    // A written part is only on the disk once its Close has succeeded.
    bool closed = file_close();
    return ok && (closed || !writing);
}

// Writing: one try, the caller reports. Reading: until the part opens,
// reads and its check matches; a floppy that fails any of these (no file,
// a bad sector, another image under the name) is asked for again, a hard
// disk cannot get better.
static bool move_part(uint8_t part, const char* name, uint32_t count) {
    uint16_t start = position;
    SwapCheck* check = &swaprun_state.part_sum[part];
    for (;;) {
        part_left = count;
        if (select_swap_drive() && (writing ? file_create : file_open)(name)) {
            bool ok = move_chunks();
            if (writing) {
                *check = part_check;
                return ok;
            }
            if (ok && part_check == *check) return true;
            position = start;
        } else if (writing) {
            return false;
        }
        if (swap_mode() == SwapMode::HardDisk) fatal_stop();
        prompt_disk((DiskPrompt)part, swap_mode());
    }
}

static bool swap(uint16_t block_seg, uint16_t block_paras, bool out) {
    SwapMode mode = swap_mode();
    writing = out;
    position = block_seg;
    swaprun_state.remaining = (uint32_t)block_paras << 4;
    uint32_t first = first_part(swaprun_state.remaining, mode);
    // Reading back, TwoDrive expects the swap disk still in A:.
    if (out || mode == SwapMode::SingleDrive) prompt_disk(DiskPrompt::FirstSwap, mode);
    if (!move_part(0, mode == SwapMode::HardDisk ? swaprun_state.hd_swap_name : swaprun_state.floppy_swap1, first))
        return false;
    swaprun_state.remaining -= first;
    if (!swaprun_state.remaining) return true;
    prompt_disk(DiskPrompt::SecondSwap, mode);
    return move_part(1, swaprun_state.floppy_swap2, swaprun_state.remaining);
}

bool swap_out(uint16_t block_seg, uint16_t block_paras) {
    bool ok = swap(block_seg, block_paras, true);
    if (!ok) report_and_wait(console_state.msg.error_writing);
    return ok;
}

void swap_in(uint16_t block_seg, uint16_t block_paras) { swap(block_seg, block_paras, false); }

// The floppy swap files stay on their disks.
void delete_swap() {
    if (swap_mode() == SwapMode::HardDisk) dos_delete(swaprun_state.hd_swap_name);
}
