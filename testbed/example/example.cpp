// A minimal host, to copy from: it lays out the data LAUNCH.EXE reads,
// checks that the launcher is there, asks for one run in hard-disk mode
// with station code 07 and says whether the guest ran. The walk-through is
// in docs/host-interface.md; testbed/host is the host that checks itself.
//
// Started under the utility, with the launcher below both:
//     LAUNCH.EXE /RUN EXAMPLE.EXE
// Return code: 0 the guest ran, 1 it did not, 2 no launcher answered.
#include <stddef.h>

#include "console/cpu.h"
#include "testbed/lib/tb.h"

// What the launcher reads through SS at the INT 16h call. A compiler's
// runtime owns the start of its own data segment, so this is a
// paragraph-aligned block of its own, and the call is made with SS:SP
// switched to it (call_int16, example.S): its top is the call's stack.
struct alignas(16) StackBlock {
    uint16_t x;  // 0000h: a segment X whose word X:0004h is S; here X = S
    uint16_t unused0;
    uint16_t s;  // 0004h: so this is X:0004h, and holds S
    uint8_t unused1[0x1A - 0x06];
    uint16_t global_segment;  // 001Ah: G
    uint16_t unused2;
    uint16_t block_segment;  // 001Eh: the block to swap, this program's own
    uint8_t unused3[0x72 - 0x20];
    FarPointer screen_service;    // 0072h: offset, then segment
    uint8_t stack[0x200 - 0x76];  // the INT 16h frame, the ScreenService, IRQs
};
static_assert(offsetof(StackBlock, s) == 0x04 && offsetof(StackBlock, global_segment) == 0x1A);
static_assert(offsetof(StackBlock, block_segment) == 0x1E && offsetof(StackBlock, screen_service) == 0x72);

// The global data G, also a paragraph-aligned block: the launcher reads it
// at G:0000h.
struct alignas(16) GlobalData {
    uint8_t unused0[0x17E];
    uint16_t system_drive;  // 017Eh: 'C', upper case, in the low byte
    uint8_t unused1[0x18A - 0x180];
    uint16_t return_drive;  // 018Ah: made current after a floppy-mode run
    uint8_t unused2[0x1FA - 0x18C];
    uint16_t station;  // 01FAh: two characters, the first in the low byte; 0 = none
    uint8_t unused3[0x21A - 0x1FC];
    FarPointer settings;  // 021Ah: where the settings record R is
};
static_assert(offsetof(GlobalData, system_drive) == 0x17E && offsetof(GlobalData, return_drive) == 0x18A);
static_assert(offsetof(GlobalData, station) == 0x1FA && offsetof(GlobalData, settings) == 0x21A);

// The settings record R: anywhere, as a far pointer leads to it.
struct Settings {
    uint8_t unused[0x16];
    uint8_t host_flags;  // 0016h: bit 7 service on; bits 4-6 clear: hard disk
};
static_assert(offsetof(Settings, host_flags) == 0x16);

StackBlock stack_block;
GlobalData global_data;
Settings settings;

extern "C" {
extern char screen_service[];
uint16_t call_int16(uint16_t ax, uint16_t ss, uint16_t sp);
}

// This program has one segment: CS = DS = SS at its start.
uint16_t segment_of(const void* p) { return (uint16_t)(code_segment() + NEAR(p) / 16); }

// The run request answers nothing; the sign that the guest ran is its own
// work: a file it creates on every run. The test guest creates
// DEF_DATA.3D when GUEST_FILES names it, which for station 07 the launcher
// makes DE07DATA.3D. It is deleted first, so it is there afterwards only
// if the guest ran; for a file that holds data to keep, compare its date
// and time instead.
const char kGuestFile[] = "C:\\3D\\DE07DATA.3D";

void say(const char* what, const char* name) {
    tb_puts("EXAMPLE: ");
    tb_puts(what);
    tb_puts(name);
    tb_nl();
}

extern "C" uint8_t tb_main(uint16_t psp) {
    const uint16_t S = segment_of(&stack_block);
    stack_block.x = S;
    stack_block.s = S;
    stack_block.global_segment = segment_of(&global_data);
    stack_block.block_segment = psp;
    stack_block.screen_service = FarPointer{NEAR(screen_service), code_segment()};
    global_data.system_drive = 'C';
    global_data.return_drive = 'C';
    global_data.station = '0' | '7' << 8;
    global_data.settings = FarPointer{NEAR(&settings), code_segment()};
    settings.host_flags = 0x80;

    // The service check: 5348h is the launcher in hard-disk mode.
    const uint16_t reply = call_int16(0x3353, S, sizeof stack_block);
    if (reply != 0x5348) {
        tb_puts("EXAMPLE: no launcher: INT 16h AX=3353h gave ");
        tb_hex(reply, 4);
        tb_nl();
        return 2;
    }

    dos_delete(kGuestFile);
    // The run: the launcher shows its screens and any failure to the user,
    // and the host comes back with its memory, registers and vectors. C:'s
    // current directory is \3D afterwards.
    call_int16(0x3344, S, sizeof stack_block);

    if (tb_file_size(kGuestFile) < 0) {
        say("the guest did not run: no ", kGuestFile);
        return 1;
    }
    say("the guest ran: it made ", kGuestFile);
    return 0;
}
