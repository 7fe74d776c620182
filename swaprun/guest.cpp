#include "swaprun/guest.h"

#include "console/cpu.h"
#include "console/dos.h"
#include "console/screen.h"
#include "console/state.h"
#include "host/state.h"
#include "swaprun/plan.h"
#include "swaprun/state.h"

bool enter_guest_directory() {
    SwapMode mode = swap_mode();
    ask_for_disk(DiskPrompt::Program, mode);
    // SingleDrive A:, TwoDrive B:, counting down from the last mode.
    uint8_t letter = mode == SwapMode::HardDisk ? (uint8_t)swaprun_state.system_drive
                                                : (uint8_t)('A' + (uint8_t)SwapMode::SingleDrive - (uint8_t)mode);
    dos_select_disk(drive_number(letter));
    return dos_change_dir(swaprun_names.guest_dir);
}

// The utility's parameters, with the empty tail: same environment, same FCBs.
bool start_guest() {
    // a 16-bit store of the constant: g++ would go through EAX (4 bytes,
    // kept while the launcher is at its budget)
    STORE_CONST16(console_state.process.exec.tail.off, swaprun_names.empty_tail);
    if (!exec_program(swaprun_names.guest_name, &console_state.process.exec, &swaprun_state.guest_slot)) return true;
    report_and_wait(console_state.msg.error_running);
    return false;
}
