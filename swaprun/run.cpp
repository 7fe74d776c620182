// run_swapped: the host's block goes to the swap store, the guest runs in
// the freed memory, and the block comes back at the same segment. Runs on
// the private stack, entered with interrupts masked.
#include "swaprun/run.h"

#include "console/cpu.h"
#include "console/dos.h"
#include "console/screen.h"
#include "launcher/resident.h"
#include "service/host.h"
#include "swaprun/filter.h"
#include "swaprun/guest.h"
#include "swaprun/swap.h"

static void screen_step(uint16_t s) {
    resident.screen_service = host::screen_service(s);
    resident.query_reply = screen_call(0x3323, 0);
    if (resident.query_reply != 6) return;
    uint8_t id = far_read8(resident.screen_service.seg, (uint16_t)(resident.screen_service.off + 3));
    screen_call(0x0306, (id == 5 || id == 7 || id == 8) ? 7 : 2);
}

// False when the station code is refused: it would go into file names.
static bool read_host(uint16_t s) {
    uint16_t g = host::global_segment(s);
    resident.system_drive = far_read16(g, host::kSystemDrive);
    resident.return_drive = far_read16(g, host::kReturnDrive);
    resident.station_id = far_read16(g, host::kStationId);
    bool accepted = station_code_allowed(resident.station_id);
    if (accepted) stamp_swap_names();
    resident.block_seg = host::block_segment(s);
    uint16_t mcb = (uint16_t)(resident.block_seg - 1);
    resident.block_size = far_read16(mcb, 3);
    resident.block_owner = far_read16(mcb, 1);
    far_copy_in(resident.block_name, mcb, 8, sizeof resident.block_name);
    return accepted;
}

extern "C" char break_handler[], critical_handler[];

// The vectors the launcher started with, but with its own Ctrl-Break and
// critical-error handlers: until the host's PSP is current again nothing
// may end the launcher's process. Interrupts are masked.
static void load_startup_vectors() {
    vectors_load(resident.startup_vectors);
    uint16_t cs = code_segment();
    vector_set(0x23, FarPointer{NEAR(break_handler), cs});
    vector_set(0x24, FarPointer{NEAR(critical_handler), cs});
}

// Get (AL 0, 2) or set (AL 1, 3) the allocation strategy and the UMB
// link, so a guest that changed them (last fit, linked UMBs) cannot move
// the block. Link first on the way back: a strategy may name UMBs.
static void memory_mode(bool set) {
    for (uint8_t i = 2; i--;) {
        uint16_t v = resident.memory_mode[i];
        if (!set) resident.memory_mode[i] = 0xFFFF;
        if (!set || v != 0xFFFF) dos_memory_mode((uint8_t)(2 * i + set), set ? &v : &resident.memory_mode[i]);
    }
}

// First fit may offer a free block below the host's, such as its freed
// environment: each one offered is held, cut to end just below the host's
// memory control block, until the host's own segment comes; then they are
// freed again. The held blocks are chained through their first word.
static void allocate_block() {
    uint16_t held = 0, seg;
    for (;;) {
        if (!dos_allocate(resident.block_size, &seg)) fatal_stop();
        if (seg >= resident.block_seg) break;
        dos_resize(seg, (uint16_t)(resident.block_seg - 1 - seg));
        far_write16(seg, 0, held);
        held = seg;
    }
    while (held) {
        uint16_t next = far_read16(held, 0);
        dos_free(held);
        held = next;
    }
    if (seg != resident.block_seg) fatal_stop();
}

// From the swap-out to the read-back. An early failure leaves the host's
// block untouched; a block that cannot come back is fatal.
static void run_guest() {
    if (!swap_out(resident.block_seg, resident.block_size)) return;
    if (!enter_guest_directory()) return;
    memory_mode(false);
    dos_free(resident.block_seg);
    install_file_filter();
    start_guest();

    irq_disable();
    load_startup_vectors();
    irq_enable();
    memory_mode(true);
    allocate_block();
    // Allocate makes the launcher the owner; the host's exit must free it.
    uint16_t mcb = (uint16_t)(resident.block_seg - 1);
    show_standby(resident.msg.returning);
    swap_in(resident.block_seg, resident.block_size);
    delete_swap();
    far_write16(mcb, 1, resident.block_owner);
    far_copy_out(mcb, 8, resident.block_name, sizeof resident.block_name);
}

void run_swapped() {
    uint16_t s = resident.caller_stack.seg;
    screen_step(s);
    bool accepted = read_host(s);

    irq_disable();
    vectors_save(resident.host_vectors);
    load_startup_vectors();
    resident.host_psp = dos_get_psp();
    resident.host_dos_stack = far_read32(resident.host_psp, 0x2E);
    resident.launcher_dos_stack = far_read32(resident.own_psp, 0x2E);
    // The guest's EXEC moves the DTA; read only now, as every INT 21h
    // call writes its caller's stack into the current PSP:2Eh.
    resident.host_dta = dos_get_dta();
    dos_set_psp(resident.own_psp);
    irq_enable();

    if (!accepted) {
        report_and_wait(resident.msg.error_running);
    } else {
        show_standby(resident.msg.running);
        run_guest();
    }

    // Still the launcher's calls, under its own handlers.
    irq_disable();
    if (swap_mode() != SwapMode::HardDisk) {
        dos_select_disk((uint8_t)(resident.return_drive - 'A'));
        dos_disk_reset();
    }
    dos_set_psp(resident.host_psp);
    dos_set_dta(resident.host_dta);
    far_write32(resident.own_psp, 0x2E, resident.launcher_dos_stack);
    far_write32(resident.host_psp, 0x2E, resident.host_dos_stack);
    vectors_load(resident.host_vectors);
}
