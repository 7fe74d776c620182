// Start-up and shutdown around the utility's run. The EXEC itself is made by
// launcher/entry.S with nothing on the stack but its return address, so no
// C++ frame lives while the utility runs.
#include "console/cpu.h"
#include "console/dos.h"
#include "console/sections.h"
#include "console/state.h"
#include "launcher/locator.h"
#include "launcher/resize.h"
#include "launcher/tail.h"
#include "service/service.h"
#include "swaprun/run.h"

BOOT_LATE static void prepare_utility_start() {
    copy_command_tail(console_state.process.own_psp, boot.tail);
    uint16_t cs = code_segment();
    console_state.process.exec.environment = far_read16(console_state.process.own_psp, PSP_ENVIRONMENT);
    console_state.process.exec.tail = FarPointer{NEAR(&boot.tail), cs};
    console_state.process.exec.fcb1 = FarPointer{PSP_FCB1, console_state.process.own_psp};
    console_state.process.exec.fcb2 = FarPointer{PSP_FCB2, console_state.process.own_psp};
}

// A DOS that does not show where it keeps the current PSP: nothing is
// started, nothing hooked.
BOOT_EARLY_DATA constinit char no_psp_word[] =
    "LAUNCH.EXE cannot run: this DOS does not show where it keeps its current PSP\r\n$";

// Everything before the resize may lie above the block it keeps.
BOOT_EARLY static void hook_keyboard(uint16_t psp) {
    console_state.process.own_psp = psp;
    uint16_t f = irq_save();
    vectors_save(console_state.process.startup_vectors);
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
    if (!dos_resize(console_state.process.own_psp, resident_paragraphs()) || !find_utility()) return false;
    prepare_utility_start();
    // LH leaves high memory first in force while the launcher runs: the
    // utility and the host would go into upper memory blocks, where a host
    // cannot grow. They start as a program not loaded high does, first
    // fit from low memory; the UMB link stays as found.
    if (console_state.process.own_psp >= UPPER_MEMORY) {
        uint8_t found = dos_get_memory_mode(MEM_GET_STRATEGY);
        if (found != 0xFF) {
            launcher_state.found_strategy = found;
            dos_memory_mode(MEM_SET_STRATEGY, 0);
        }
    }
    return true;
}
