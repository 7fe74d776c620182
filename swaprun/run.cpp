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

// From the swap-out to the read-back. An early failure leaves the host's
// block untouched; a block that cannot come back is fatal.
static void run_guest() {
    if (!swap_out(resident.block_seg, resident.block_size)) return;
    if (!enter_guest_directory()) return;
    dos_free(resident.block_seg);
    install_file_filter();
    start_guest();

    irq_disable();
    vectors_load(resident.startup_vectors);
    irq_enable();
    uint16_t seg;
    if (!dos_allocate(resident.block_size, &seg) || seg != resident.block_seg) fatal_stop();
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
    vectors_load(resident.startup_vectors);
    resident.host_psp = dos_get_psp();
    resident.host_dos_stack = far_read32(resident.host_psp, 0x2E);
    resident.launcher_dos_stack = far_read32(resident.own_psp, 0x2E);
    dos_set_psp(resident.own_psp);
    irq_enable();

    if (!accepted) {
        report_and_wait(resident.msg.error_running);
    } else {
        show_standby(resident.msg.running);
        run_guest();
    }

    irq_disable();
    dos_set_psp(resident.host_psp);
    far_write32(resident.own_psp, 0x2E, resident.launcher_dos_stack);
    if (swap_mode() != SwapMode::HardDisk) {
        dos_select_disk((uint8_t)(resident.return_drive - 'A'));
        dos_disk_reset();
    }
    far_write32(resident.host_psp, 0x2E, resident.host_dos_stack);
    vectors_load(resident.host_vectors);
}
