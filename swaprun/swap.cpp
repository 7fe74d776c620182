#include "swaprun/swap.h"

#include "console/dos.h"
#include "console/file.h"
#include "console/screen.h"
#include "service/state.h"
#include "swaprun/checksum.h"
#include "swaprun/plan.h"
#include "swaprun/state.h"

// One swap: the DOS function that moves its pieces, its mode, the segment
// of its next piece, and what is left of the part being moved with the
// check of what has been (a written part sums into its part_sum).
struct SwapPass {
    uint8_t fn;  // 3Fh read, 40h write
    SwapMode mode;
    uint16_t position;
    uint32_t left;
    SwapCheck check;
};
static SwapPass pass;
constexpr uint8_t kRead = 0x3F, kWrite = 0x40;

static_assert((uint8_t)DiskPrompt::FirstSwap == 0 && (uint8_t)DiskPrompt::SecondSwap == 1,
              "a part's number is its prompt");

// A: in the floppy modes, else the system drive. A drive that does not
// become current counts as a file that would not open.
[[gnu::noinline]] static bool open_part(const char* name) {
    uint8_t drive = pass.mode == SwapMode::HardDisk ? (uint8_t)(swaprun_state.system_drive - 'A') : 0;
    dos_select_disk(drive);
    if (dos_current_disk() != drive) return false;
    return pass.fn == kWrite ? file_create(name) : file_open(name);
}

// Moves the part between the current file and memory in pieces, and closes
// the file whatever happens. Only a part moved whole has nothing left. A
// written part's check goes to `check`, one read back must match it there;
// in 32-bit halves, as g++ would compare it as one 64-bit value.
[[gnu::noinline]] static bool move_chunks(SwapCheck* check) {
    SwapCheck* sum = pass.fn == kWrite ? check : &pass.check;
    *sum = {};
    while (pass.left) {
        uint16_t n = piece_size(pass.left), moved;
        if (!file_transfer(pass.fn, n, pass.position, &moved) || moved != n) break;
        checksum_add(*sum, pass.position, (uint16_t)(n >> 4));
        pass.left -= n;
        pass.position += kPieceParas;
    }
    // A written part is only on the disk once its Close has succeeded.
    bool closed = file_close();
    if (pass.left) return false;
    if (sum == check) return closed;
    return ((sum->sum1 ^ check->sum1) | (sum->sum2 ^ check->sum2)) == 0;
}

// Writing: one try, the caller reports. Reading: until the part opens,
// reads and its check matches; a floppy that fails any of these (no file,
// a bad sector, another image under the name) is asked for again, a hard
// disk cannot get better.
static bool move_part(uint8_t part, const char* name, uint32_t count) {
    uint16_t start = pass.position;
    for (;;) {
        pass.left = count;
        bool ok = open_part(name) && move_chunks(&swaprun_state.part_sum[part]);
        if (ok || pass.fn == kWrite) return ok;
        pass.position = start;
        if (pass.mode == SwapMode::HardDisk) fatal_stop();
        prompt_disk((DiskPrompt)part, pass.mode);
    }
}

static bool swap(uint16_t block_seg, uint16_t block_paras, uint8_t fn) {
    pass.mode = swap_mode();
    pass.fn = fn;
    pass.position = block_seg;
    swaprun_state.remaining = (uint32_t)block_paras << 4;
    // Reading back, TwoDrive expects the swap disk still in A:.
    if (fn == kWrite || pass.mode == SwapMode::SingleDrive) prompt_disk(DiskPrompt::FirstSwap, pass.mode);
    const char* name = pass.mode == SwapMode::HardDisk ? swaprun_names.hd_swap_name : swaprun_names.floppy_swap1;
    uint32_t first = first_part(swaprun_state.remaining, pass.mode);
    if (!move_part(0, name, first)) return false;
    swaprun_state.remaining -= first;
    if (!swaprun_state.remaining) return true;
    prompt_disk(DiskPrompt::SecondSwap, pass.mode);
    return move_part(1, swaprun_names.floppy_swap2, swaprun_state.remaining);
}

bool swap_out(uint16_t block_seg, uint16_t block_paras) {
    bool ok = swap(block_seg, block_paras, kWrite);
    if (!ok) report_and_wait(console_state.msg.error_writing);
    return ok;
}

void swap_in(uint16_t block_seg, uint16_t block_paras) { swap(block_seg, block_paras, kRead); }

// The floppy swap files stay on their disks.
void delete_swap() {
    if (swap_mode() == SwapMode::HardDisk) dos_delete(swaprun_names.hd_swap_name);
}
