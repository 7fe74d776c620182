#include "swaprun/swap.h"

#include <stddef.h>

#include "console/cpu.h"
#include "console/dos.h"
#include "console/file.h"
#include "console/screen.h"
#include "host/state.h"
#include "swaprun/checksum.h"
#include "swaprun/plan.h"
#include "swaprun/state.h"

// One swap: the check of a part read back (a written part sums into its
// part_sum), the DOS function that moves its pieces, its mode, the segment
// of the next piece and the paragraphs of the part being moved. Packed:
// the check's alignment would pad it.
struct [[gnu::packed]] SwapPass {
    SwapCheck check;
    uint16_t fn;  // 3F00h read, 4000h write: AX of each piece's call
    SwapMode mode;
    uint16_t position;
    uint16_t left;
};
alignas(4) static SwapPass pass;
// The check comes first in an aligned pass, so it is aligned too.
static_assert(offsetof(SwapPass, check) == 0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Waddress-of-packed-member"
static SwapCheck* const read_check = &pass.check;
#pragma GCC diagnostic pop
constexpr uint8_t kRead = 0x3F, kWrite = 0x40;
// AH alone is stored and compared, shorter than the word: AL stays 0
// from the start, as pass starts as zeros in the image, not in the run
// state, which starts as whatever the start-up code left there
// (tests/binary/layout_test.cpp checks where it lies).
static void set_function(uint8_t ah) { ((uint8_t*)&pass.fn)[1] = ah; }
static bool writing() { return ((const uint8_t*)&pass.fn)[1] == kWrite; }

static_assert((uint8_t)DiskPrompt::FirstSwap == 0 && (uint8_t)DiskPrompt::SecondSwap == 1,
              "a part's number is its prompt");

static_assert(offsetof(SwapRunNames, floppy_swap2) ==
              offsetof(SwapRunNames, floppy_swap1) + sizeof swaprun_names.floppy_swap1);

// A: in the floppy modes, else the system drive. A drive that does not
// become current counts as a file that would not open. Only a SingleDrive
// swap has a second part, and its name follows the first's.
static bool open_part(unsigned part) {
    const char* name = pass.mode == SwapMode::HardDisk ? swaprun_names.hd_swap_name
                                                       : swaprun_names.floppy_swap1 + part * sizeof swaprun_names.floppy_swap1;
    uint8_t drive = pass.mode == SwapMode::HardDisk ? (uint8_t)(swaprun_state.system_drive - 'A') : 0;
    dos_select_disk(drive);
    if (dos_current_disk() != drive) return false;
    return writing() ? file_create(name) : file_open(name);
}

// Opens the part's file, moves pass.left paragraphs from pass.position on
// between it and memory in pieces, and closes it whatever happens after
// the open. True only when the whole part moved. pass.position goes on by
// a whole piece each time, a short last one too. The check goes to `sum`;
// a read ignores the Close.
[[gnu::noinline]] static bool move_file(SwapCheck* sum, unsigned part) {
    if (!open_part(part)) return false;
    *sum = {};
    uint16_t left = pass.left;
    while (left) {
        uint16_t n = (uint16_t)(piece_paras(left) << 4), moved;
        if (!file_transfer(pass.fn, n, pass.position, &moved) || moved != n) break;
        left -= n >> 4;
        checksum_add(*sum, pass.position, n >> 4);
        pass.position += kPieceParas;
    }
    // A written part is only on the disk once its Close has succeeded.
    if (!file_close() && writing()) return false;
    return !left;
}

// Writing: one try, the caller reports. Reading: until the part opens,
// reads and its check matches the written one; a floppy that fails any of
// these (no file, a bad sector, another image under the name) is asked for
// again, a hard disk cannot get better. The check is compared in 32-bit
// halves, as g++ would compare it as one 64-bit value. Reading back the
// first part, TwoDrive expects the swap disk still in A:.
static bool move_part(unsigned part) {
    // Hidden from g++, which would fold the index into both compares'
    // addresses.
    SwapCheck* check = opaque(&swaprun_state.part_sum[part]);
    // A second part comes only with SingleDrive.
    bool ask = writing() || pass.mode == SwapMode::SingleDrive;
    uint16_t start = pass.position;
    for (;;) {
        if (ask) ask_for_disk((DiskPrompt)part, pass.mode);
        if (writing()) return move_file(check, part);
        if (move_file(read_check, part) &&
            ((read_check->sum1 ^ check->sum1) | (read_check->sum2 ^ check->sum2)) == 0)
            return true;
        if (pass.mode == SwapMode::HardDisk) fatal_stop();
        pass.position = start;  // the next try starts over
        ask = true;
    }
}

// pass.fn says which way.
static bool swap() {
    uint16_t block_paras = swaprun_state.block_mcb.size;
    pass.mode = swap_mode();
    pass.position = swaprun_state.block_seg;
    uint16_t first = first_paras(block_paras, pass.mode), rest = block_paras - first;
    pass.left = first;
    if (!move_part(0)) return false;
    if (!rest) return true;
    // Only a SingleDrive split leaves a rest, which starts where the first
    // part's pieces ended: each moves pass.position by a whole piece, and
    // the first part's last one is whole too.
    static_assert(kFirstDiskParas % kPieceParas == 0, "the first floppy's part must end with a whole piece");
    pass.left = rest;
    return move_part(1);
}

bool swap_out_block() {
    set_function(kWrite);
    bool ok = swap();
    if (!ok) report_and_wait(console_state.msg.error_writing);
    return ok;
}

void swap_in_block() {
    set_function(kRead);
    swap();
}

// The floppy swap files stay on their disks.
void delete_swap() {
    if (swap_mode() == SwapMode::HardDisk) dos_delete(swaprun_names.hd_swap_name);
}
