#include "console/cpu.h"
#include "console/dos_defs.h"
#include "console/sections.h"
#include "console/vectors.h"
#include "service/service.h"
#include "service/state.h"

extern "C" char service_entry[];

BOOT_EARLY void install_service() {
    uint16_t f = irq_save();
    service_state.prev_int16 = vector_get(VEC_KEYBOARD);
    vector_set(VEC_KEYBOARD, FarPointer{NEAR(service_entry), code_segment()});
    irq_restore(f);
}

// Called by launcher/entry.S at the end, with interrupts enabled.
void remove_service() {
    irq_disable();
    vector_set(VEC_KEYBOARD, service_state.prev_int16);
    irq_enable();
}
