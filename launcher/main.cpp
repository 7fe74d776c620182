// Start-up and shutdown around the utility's run. The EXEC itself is made by
// launcher/entry.S with nothing on the stack but its return address, so no
// C++ frame lives while the utility runs.
#include "console/cpu.h"
#include "console/dos.h"
#include "launcher/locator.h"
#include "launcher/startup.h"
#include "service/service.h"

extern "C" char image_end[];

uint16_t resident_paragraphs() {
    uint16_t last = (uint16_t)((uintptr_t)image_end - 1 - 0x400);
    return (uint16_t)((last + 1500u) / 16 + 1);
}

static bool shrink_memory() { return dos_resize(launcher_state.own_psp, resident_paragraphs()); }

static void prepare_utility_start() {
    copy_command_tail(launcher_state.own_psp, launcher_state.tail);
    uint16_t cs = code_segment();
    launcher_state.exec.environment = far_read16(launcher_state.own_psp, 0x2C);
    launcher_state.exec.tail = FarPointer{NEAR(&launcher_state.tail), cs};
    launcher_state.exec.fcb1 = FarPointer{0x5C, launcher_state.own_psp};
    launcher_state.exec.fcb2 = FarPointer{0x6C, launcher_state.own_psp};
}

// Steps up to the utility's start; true when entry.S is to start it.
extern "C" bool launcher_start(uint16_t psp) {
    launcher_state.own_psp = psp;
    uint16_t f = irq_save();
    vectors_save(launcher_state.startup_vectors);
    irq_restore(f);
    install_service();
    if (!shrink_memory() || !find_utility()) return false;
    prepare_utility_start();
    return true;
}

// After the utility (or instead of it): the return code is 0 only when the
// utility was started.
extern "C" uint8_t launcher_end(bool started) {
    remove_service();
    return started ? 0 : 1;
}
