#include "swaprun/guest.h"

#include "console/dos.h"
#include "console/screen.h"
#include "launcher/resident.h"

// console/exec.S: true when the program did not start; SS:SP go through
// resident.guest_ss/guest_sp, so a DOS that keeps only CS:IP is survived.
extern "C" bool exec_guest(const char* path, ExecParams* params);

bool enter_guest_directory() {
    prompt_disk(DiskPrompt::Program);
    SwapMode mode = swap_mode();
    uint8_t drive = mode == SwapMode::SingleDrive ? 0
                    : mode == SwapMode::TwoDrive  ? 1
                                                  : (uint8_t)(resident.system_drive - 'A');
    dos_select_disk(drive);
    return dos_change_dir(resident.guest_dir);
}

// The utility's parameters, with the empty tail: same environment, same FCBs.
bool start_guest() {
    resident.exec.tail.off = NEAR(resident.empty_tail);
    if (!exec_guest(resident.guest_name, &resident.exec)) return true;
    report_and_wait(resident.msg.error_running);
    return false;
}
