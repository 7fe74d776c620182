// run_swapped: the host's block goes to the swap store, the guest runs in
// the freed memory, and the block comes back at the same segment. Runs on
// the private stack, entered with interrupts masked.
#include "swaprun/run.h"

#include "console/cpu.h"
#include "console/dos.h"
#include "console/sections.h"
#include "console/screen.h"
#include "console/state.h"
#include "host/host.h"
#include "host/screen.h"
#include "host/state.h"
#include "swaprun/filter.h"
#include "swaprun/guest.h"
#include "swaprun/plan.h"
#include "swaprun/state.h"
#include "swaprun/swap.h"

static void screen_step(uint16_t s) {
    host_state.screen_service = host::screen_service(s);
    host_state.query_reply = screen_call(SCREEN_QUERY, 0);
    if (host_state.query_reply != 6) return;
    uint8_t id = far_field8(host_state.screen_service, 3);
    // CX in 16 bits, the second value over the first: g++ picks between
    // two 32-bit constants (4 bytes, kept while the launcher is at its
    // budget)
    uint16_t cx = CONST16(2);
    if (id == 5 || id == 7 || id == 8) cx = CONST16(7);
    screen_call(SCREEN_SWITCH, cx);
}

static void read_host(uint16_t s) {
    // FS at the host's global segment once for the three fields.
    uint16_t system_drive, return_drive, station;
    follow_read16x3(s, host::kGlobalSegment, host::kSystemDrive, host::kReturnDrive, host::kStationId, &system_drive,
                    &return_drive, &station);
    swaprun_state.system_drive = system_drive;
    swaprun_state.return_drive = return_drive;
    swaprun_state.station_id = station;
    swaprun_state.block_seg = host::block_segment(s);
    far_copy_in(&swaprun_state.block_mcb, mcb_of(swaprun_state.block_seg), 1, sizeof(McbImage));
}

// The launcher's INT 23h and INT 24h (swaprun/breaks.S) as the vector table
// holds them, side by side there, so one copy puts both in place. The
// segment is the one the launcher runs in, filled in at its start.
extern "C" FarPointer run_handlers[2];

// The run writes the launcher's PSP where DOS keeps the current one, so
// that word must be found and must hold this process's PSP now.
BOOT_EARLY bool prepare_run_handlers(uint16_t psp) {
    run_handlers[0].seg = run_handlers[1].seg = code_segment();
    prepare_file_filter();
    FarPointer area;
    if (!dos_swappable_area(&area)) return false;
    dos_psp_word = {(uint16_t)(area.off + SDA_CURRENT_PSP), area.seg};
    return far_read16(dos_psp_word.seg, dos_psp_word.off) == psp;
}

// The vectors the launcher started with, but with its own Ctrl-Break and
// critical-error handlers: until the host's PSP is current again nothing
// may end the launcher's process. Interrupts are masked.
[[gnu::noinline]] static void load_startup_vectors() {
    static_assert(VEC_CRITICAL == VEC_BREAK + 1);
    vectors_load_with(console_state.process.startup_vectors, VEC_BREAK, run_handlers);
}

// The allocation strategy and the UMB link the run found (DOS 5 and
// later), put back once the block is taken again: neither a guest nor the
// read-back changes them for the host.
static void save_memory_mode() {
    swaprun_state.memory_mode[0] = dos_get_memory_mode(MEM_GET_STRATEGY);
    swaprun_state.memory_mode[1] = dos_get_memory_mode(MEM_GET_LINK);
}

// Link first on the way back: a strategy may name UMBs. A value DOS had
// none of is not set.
static void restore_memory_mode() {
    static_assert(MEM_SET_LINK == MEM_SET_STRATEGY + 2);
    for (uint8_t i = 2; i--;) dos_set_memory_mode((uint16_t)(MEM_SET_STRATEGY + 2 * i), swaprun_state.memory_mode[i]);
}

// First fit may offer a free block below the host's, such as its freed
// environment: each one offered is held, cut to end just below the host's
// memory control block, until the host's own segment comes; then they are
// freed again. One offered above is held whole: a DOS that refused the
// first-fit mode may still search upper memory first. Only when DOS has
// nothing more to offer is the segment taken. The held blocks are chained
// through their first word.
static void allocate_block() {
    uint16_t held = 0, seg;
    for (;;) {
        if (!dos_allocate(swaprun_state.block_mcb.size, &seg)) fatal_stop();
        if (seg == swaprun_state.block_seg) break;
        if (seg < swaprun_state.block_seg) dos_resize(seg, (uint16_t)(mcb_of(swaprun_state.block_seg) - seg));
        far_write16(seg, 0, held);
        held = seg;
    }
    while (held) {
        uint16_t next = far_read16(held, 0);
        dos_free(held);
        held = next;
    }
}

// From the swap-out to the read-back. An early failure leaves the host's
// block untouched; a block that cannot come back is fatal.
static void run_guest() {
    if (!swap_out_block()) return;
    if (!enter_guest_directory()) return;
    save_memory_mode();
    dos_free(swaprun_state.block_seg);
    install_file_filter();
    start_guest();

    irq_disable();
    load_startup_vectors();
    irq_enable();
    // Whatever mode is in force (LOADHIGH leaves high memory first, a
    // guest may leave last fit), the Allocate looks for the block where it
    // lay: in low memory, or in upper memory for a host loaded high.
    dos_set_first_fit(swaprun_state.block_seg >= UPPER_MEMORY);
    allocate_block();
    restore_memory_mode();
    show_standby(console_state.msg.returning);
    swap_in_block();
    delete_swap();
    // Allocate makes the launcher the owner; the host's exit must free it.
    far_copy_out(mcb_of(swaprun_state.block_seg), 1, &swaprun_state.block_mcb, sizeof(McbImage));
}

void run_swapped() {
    uint16_t s = host_state.caller_ss;
    screen_step(s);
    read_host(s);

    irq_disable();
    vectors_save(host_vectors);
    load_startup_vectors();
    swaprun_state.host_psp = dos_psp_read();
    swaprun_state.host_dos_stack = far_read32(swaprun_state.host_psp, PSP_DOS_STACK);
    swaprun_state.launcher_dos_stack = far_read32(console_state.process.own_psp, PSP_DOS_STACK);
    // The run's handlers take a break or critical error for the
    // launcher's while its PSP is current, so the switch is made where DOS
    // keeps the PSP, with no DOS call before it, and the wind-up's Set PSP
    // is its last call. The guest's EXEC moves the DTA; read only now, as
    // every INT 21h call writes its caller's stack into the current
    // PSP:2Eh.
    dos_psp_write(console_state.process.own_psp);
    dos_get_dta(swaprun_state.host_dta);
    irq_enable();

    // A refused station code would go into file names. Checked only here,
    // where the answer needs keeping across no call.
    if (!station_code_allowed(swaprun_state.station_id)) {
        report_and_wait(console_state.msg.error_running);
    } else {
        stamp_swap_names();
        show_standby(console_state.msg.running);
        run_guest();
    }

    // Still the launcher's calls, under its own handlers; the host's DTA
    // is set back while the launcher's PSP is current. A Break key held
    // since a prompt, a report or the swap is taken first, as the
    // launcher's: held on, it would end the host at its next console call.
    irq_disable();
    dos_take_break();
    if (swap_mode() != SwapMode::HardDisk) {
        dos_select_disk(drive_number((uint8_t)swaprun_state.return_drive));
        dos_disk_reset();
    }
    dos_set_dta_from(swaprun_state.host_dta);
    dos_set_psp(swaprun_state.host_psp);
    far_write32(console_state.process.own_psp, PSP_DOS_STACK, swaprun_state.launcher_dos_stack);
    far_write32(swaprun_state.host_psp, PSP_DOS_STACK, swaprun_state.host_dos_stack);
    vectors_load(host_vectors);
}
