// Start-up and shutdown around the utility's run. The EXEC itself is made by
// launcher/entry.S with nothing on the stack but its return address, so no
// C++ frame lives while the utility runs.
#include "console/cpu.h"
#include "console/dos.h"
#include "console/sections.h"
#include "console/state.h"
#include "launcher/locator.h"
#include "launcher/startup.h"
#include "service/service.h"
#include "swaprun/run.h"

// cmake/dos.ld: the end of what stays resident, the run state's or the
// start-up code's where that is longer.
extern "C" char resident_end[];

// DOS_SLACK: cmake/dos.cmake, which gives the linker script the same.
BOOT_LATE uint16_t resident_paragraphs() {
    uint16_t last = (uint16_t)((uintptr_t)resident_end - 1 - 0x400);
    return (uint16_t)((last + (unsigned)DOS_SLACK) / 16 + 1);
}

BOOT_LATE static void prepare_utility_start() {
    copy_command_tail(console_state.own_psp, boot.tail);
    uint16_t cs = code_segment();
    console_state.exec.environment = far_read16(console_state.own_psp, 0x2C);
    console_state.exec.tail = FarPointer{NEAR(&boot.tail), cs};
    console_state.exec.fcb1 = FarPointer{0x5C, console_state.own_psp};
    console_state.exec.fcb2 = FarPointer{0x6C, console_state.own_psp};
}

// A DOS that does not show where it keeps the current PSP: nothing is
// started, nothing hooked.
BOOT_EARLY_DATA constinit char no_psp_word[] =
    "LAUNCH.EXE cannot run: this DOS does not show where it keeps its current PSP\r\n$";

// Everything before the resize may lie above the block it keeps.
BOOT_EARLY static void hook_keyboard(uint16_t psp) {
    console_state.own_psp = psp;
    uint16_t f = irq_save();
    vectors_save(console_state.startup_vectors);
    irq_restore(f);
    if (!prepare_run_handlers(psp)) {
        dos_display(no_psp_word);
        dos_terminate(1);
    }
    install_service();
}

// Steps up to the utility's start; true when entry.S is to start it. The
// resize comes first: the search and the tail copy run after it.
extern "C" BOOT_LATE bool launcher_start(uint16_t psp) {
    hook_keyboard(psp);
    if (!dos_resize(console_state.own_psp, resident_paragraphs()) || !find_utility()) return false;
    prepare_utility_start();
    // LH leaves high memory first in force while the launcher runs: the
    // utility and the host would go into upper memory blocks, where a host
    // cannot grow. They start as a program not loaded high does, first
    // fit from low memory; the UMB link stays as found.
    if (console_state.own_psp >= kUpperMemory) {
        uint8_t found = dos_get_memory_mode(0x5800);
        if (found != 0xFF) {
            launcher_state.found_strategy = found;
            dos_memory_mode(0x5801, 0);
        }
    }
    return true;
}

